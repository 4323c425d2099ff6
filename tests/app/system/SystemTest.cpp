/*
 * Checks the ordering and lifetime rules of the system's update tick: input polling, the script's
 * global update function, plain receivers, one-shot receivers and task callbacks. It also covers
 * the worker that runs posted tasks, finding the system from its machine, and the key and pad
 * queries answered through a fake input. For the last two tests, the program defines its own
 * sq_addref and sq_release, which forward to the script library unless a call names a machine that
 * a test has closed. Such a call is counted instead of forwarded, so a holder destroyed after the
 * machine is gone shows up as a nonzero count.
 */
#include "app/system/System.h"

#include "tests/app/system/FakeInput.h"
#include "tests/app/system/SystemFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using SystemTest = SystemFixture;

// Each tick is expected to run the input first, then the global update function, then the
// ungrouped receivers in the order they were connected; two ticks repeat those four entries,
// giving eight.
TEST_F(SystemTest, ReceiversRunInputPollThenGlobalUpdateThenOthersInConnectionOrder)
{
    // Connected before the input and the script function on purpose: groups decide, not time.
    system_->GetUpdateSignal()->connect([this] { log_.push_back("first ungrouped"); });
    auto input = std::make_shared<FakeInput>();
    input->onUpdate = [this] { log_.push_back("input"); };
    system_->SetInput(input);
    Run("orrery.SetGlobalUpdateFunction(function() { Record(\"script\"); });");
    system_->GetUpdateSignal()->connect([this] { log_.push_back("second ungrouped"); });

    system_->Update();
    system_->Update();

    const std::vector<std::string> once = {"input", "script", "first ungrouped", "second ungrouped"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(log_, twice);
}

TEST_F(SystemTest, GlobalUpdateFunctionRunsWithTheSystemTableAsThis)
{
    // The function records this.marker, so "system table" appears only if the call binds the
    // orrery table as this.
    Run("orrery.marker <- \"system table\";"
        "orrery.SetGlobalUpdateFunction(function() { Record(this.marker); });");
    system_->Update();
    EXPECT_EQ(log_, std::vector<std::string>{"system table"});
}

TEST_F(SystemTest, ValuesThatAreNotClosuresClearTheGlobalUpdateFunction)
{
    // The log is cleared on each pass, and a closure is set before each non-closure value, so
    // every value is tested for clearing a function that was really there.
    for (const char* value : {"1", "null", "\"text\"", "{}"}) {
        log_.clear();
        Run("orrery.SetGlobalUpdateFunction(function() { Record(\"script\"); });");
        Run(std::string("orrery.SetGlobalUpdateFunction(") + value + ");");
        system_->Update();
        EXPECT_TRUE(log_.empty()) << value;
    }
}

TEST_F(SystemTest, ScriptErrorInTheGlobalUpdateFunctionDoesNotStopTheTick)
{
    // "after" is connected before the function is set, yet is expected after it, by the group
    // order.
    system_->GetUpdateSignal()->connect([this] { log_.push_back("after"); });
    Run("orrery.SetGlobalUpdateFunction(function() { Record(\"before error\"); throw \"broken\"; });");
    EXPECT_NO_THROW(system_->Update());
    EXPECT_NO_THROW(system_->Update());
    // Each tick records "before error" and then "after": the throw ends only the script call, not
    // the tick.
    EXPECT_EQ(log_, (std::vector<std::string>{"before error", "after", "before error", "after"}));
}

TEST_F(SystemTest, OneShotReceiversFromAnotherThreadRunOnceAtTheNextTick)
{
    // The count is atomic because it is read on this thread after the receivers were connected
    // from another one.
    std::atomic<int> runs{0};
    std::thread other([&] {
        for (int i = 0; i < 3; ++i)
            Orrery::ConnectOnce(*system_->GetUpdateSignal(), [&, i] {
                log_.push_back("one-shot " + std::to_string(i));
                ++runs;
            });
    });
    other.join();
    // Connecting alone runs nothing; receivers wait for a tick.
    EXPECT_EQ(runs, 0);

    system_->Update();
    EXPECT_EQ(log_, (std::vector<std::string>{"one-shot 0", "one-shot 1", "one-shot 2"}));
    // A second tick leaves the count at 3, so each one-shot receiver is dropped after its first
    // run.
    system_->Update();
    EXPECT_EQ(runs, 3);
}

TEST_F(SystemTest, ReceiverConnectedWhileTheSignalFiresRunsAtTheNextFiring)
{
    Orrery::ConnectOnce(*system_->GetUpdateSignal(), [this] {
        log_.push_back("outer");
        // The inner receiver is connected while the outer one runs, and the first tick is expected
        // not to reach it.
        Orrery::ConnectOnce(*system_->GetUpdateSignal(), [this] { log_.push_back("inner"); });
    });
    system_->Update();
    EXPECT_EQ(log_, std::vector<std::string>{"outer"});
    system_->Update();
    EXPECT_EQ(log_, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(SystemTest, TaskCallbackArrivesOnceOnTheTickingThreadWithTheTaskResult)
{
    std::atomic<bool> taskDone{false};
    std::thread::id taskThread;
    Run("function OnLoaded(result) { Record(\"loaded \" + result); }");
    system_->PostTaskWithCallback(
        [&] {
            taskThread = std::this_thread::get_id();
            taskDone = true;
            return true;
        },
        Evaluate("OnLoaded"));

    // The task runs on another thread, so the test ticks every millisecond for up to 5 s until the
    // callback has recorded.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (log_.empty() && std::chrono::steady_clock::now() < deadline) {
        system_->Update();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(log_, std::vector<std::string>{"loaded true"});
    EXPECT_TRUE(taskDone);
    EXPECT_NE(taskThread, std::this_thread::get_id());
    // recordThreads_ is expected to start with this test's thread, the one that ticks, and not the
    // task's thread.
    EXPECT_EQ(recordThreads_.front(), std::this_thread::get_id());

    // Two more ticks leave one entry, so the callback is delivered once.
    system_->Update();
    system_->Update();
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SystemTest, TaskWithoutClosureCallbackStillRuns)
{
    std::atomic<bool> ran{false};
    // The callback passed is the integer 5, not a closure; the task is still expected to run, and
    // no tick is needed for that.
    system_->PostTaskWithCallback([&] { return ran = true; }, Evaluate("5"));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!ran && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ran);
}

TEST_F(SystemTest, WorkerSurvivesAFailingTaskAndMissesNoWakeUp)
{
    // The first task throws, and the 1000 tasks after it, 4 posters times 250, must all still run
    // on the worker.
    system_->PostTask([] { throw std::runtime_error("task failed"); });
    std::atomic<int> done{0};
    constexpr int kPosters = 4;
    constexpr int kTasksEach = 250;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < kTasksEach; ++i) {
                system_->PostTask([&] { ++done; });
                // Pausing every 50 posts lets the queue run dry, so later posts have to wake a
                // waiting worker.
                if (i % 50 == 0)
                    std::this_thread::sleep_for(100us);  // let the worker fall asleep now and then
            }
        });
    for (auto& poster : posters)
        poster.join();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (done < kPosters * kTasksEach && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(done, kPosters * kTasksEach);
}

TEST_F(SystemTest, FromVMFindsTheAttachedSystemUntilRelease)
{
    // Release detaches the system, and FromVM then finds nothing for the same machine.
    EXPECT_EQ(Orrery::System::FromVM(machine_.Vm()), system_.get());
    system_->Release();
    EXPECT_EQ(Orrery::System::FromVM(machine_.Vm()), nullptr);
}

TEST_F(SystemTest, KeyQueries)
{
    auto input = std::make_shared<FakeInput>();
    system_->SetInput(input);
    // With no key held the answer is -1.
    EXPECT_EQ(system_->GetKeyboardState(), -1);
    input->keys[57] = true;
    input->keys[30] = true;
    // With keys 30 and 57 held, 30 is expected.
    EXPECT_EQ(system_->GetKeyboardState(), 30);
    EXPECT_TRUE(system_->IsKeyDown(57));
    EXPECT_FALSE(system_->IsKeyDown(31));
    // IsPushKey is expected false for every key tried, even those held.
    for (int key : {0, 30, 57, 255})
        EXPECT_FALSE(system_->IsPushKey(key)) << key;
}

TEST_F(SystemTest, PadQueries)
{
    struct Case {
        float secondPadAxis257;
        std::vector<std::int32_t> secondPadPressed;
        int axis;
        int button;
    };
    // Expected values for a second pad: an axis value of 0.5 reports no axis, 0.51 and -0.7 report
    // 257, and of buttons 3 and 515 pressed together, 515 is reported.
    const Case cases[] = {
        {-0.7f, {}, 257, -1},
        {0.5f, {}, -1, -1},
        {0.51f, {3, 515}, 257, 515},
        {0.0f, {31}, -1, 31},
    };
    auto input = std::make_shared<FakeInput>();
    system_->SetInput(input);
    EXPECT_EQ(system_->GetJoyAxisState(), -1);
    EXPECT_EQ(system_->GetJoyButtonState(), -1);
    for (const Case& c : cases) {
        // The pads are reset on every case, so no state carries over from the case before.
        input->pads.assign(2, FakeInput::Pad{});
        input->pads[1].axes[1] = c.secondPadAxis257;
        input->pads[1].pressed = c.secondPadPressed;
        EXPECT_EQ(system_->GetJoyAxisState(), c.axis) << c.secondPadAxis257;
        EXPECT_EQ(system_->GetJoyButtonState(), c.button) << c.secondPadAxis257;
    }
}

// The machine a test has closed: the script library's reference calls are wrapped below, and a
// call that names it is counted instead of reaching the freed machine.
std::atomic<HSQUIRRELVM> gClosedMachine{nullptr};
std::atomic<int> gCallsOnClosedMachine{0};

template <class Function>
Function LibraryFunction(const char* name)
{
    // RTLD_NEXT finds the next definition of name after this program in the dynamic linker's
    // search order, that is, the library's own function under the wrapper below.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The calls by which an engine object lets go of the script values it holds, wrapped for the
// whole test program: every holder in it reaches the library through these.
void sq_addref(HSQUIRRELVM v, HSQOBJECT* po)
{
    // The library's function is looked up once, on the first call.
    static const auto next = LibraryFunction<void (*)(HSQUIRRELVM, HSQOBJECT*)>("sq_addref");
    // A null machine is never matched, so when no machine is marked closed every call goes
    // through.
    if (v != nullptr && v == gClosedMachine.load()) {
        ++gCallsOnClosedMachine;
        return;
    }
    next(v, po);
}

SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po)
{
    static const auto next = LibraryFunction<SQBool (*)(HSQUIRRELVM, HSQOBJECT*)>("sq_release");
    if (v != nullptr && v == gClosedMachine.load()) {
        ++gCallsOnClosedMachine;
        return SQFalse;
    }
    return next(v, po);
}

namespace {

// An engine object holding script values, as the engine's script-visible objects do.
struct ScriptValueHolder {
    std::shared_ptr<Orrery::ISystem> system;
    Sqrat::Function function;
    Sqrat::Object object;
    // A raw handle that owns a reference of its own, taken by hand in the test below.
    HSQOBJECT handle;

    ~ScriptValueHolder()
    {
        system->DetachScriptFunction(function);
        system->DetachScriptObject(object);
        system->ReleaseScriptHandle(handle);
    }
};

TEST_F(SystemTest, HoldersDestroyedAfterReleaseAndMachineCloseTouchNoMachine)
{
    Run("function Held() {} held_table <- { a = [1, 2, 3] };");
    auto holder = std::make_unique<ScriptValueHolder>();
    holder->system = system_;
    holder->function = Sqrat::Function(Sqrat::RootTable(machine_.Vm()), Evaluate("Held"));
    holder->object = Evaluate("held_table");
    holder->handle = Evaluate("held_table.a").GetObject();
    // The handle is given a reference of its own, so ReleaseScriptHandle has one to give back.
    sq_addref(machine_.Vm(), &holder->handle);

    system_->Release();
    const HSQUIRRELVM closed = machine_.Vm();
    machine_.Close();
    // The count is reset, and the closed machine is marked only after Close, so the reference
    // calls made while closing still reach the library.
    gCallsOnClosedMachine = 0;
    gClosedMachine = closed;
    holder.reset();
    gClosedMachine = nullptr;
    // Zero counted calls means the destructor's detach and release calls reached no machine after
    // Close.
    EXPECT_EQ(gCallsOnClosedMachine.load(), 0);
}

TEST_F(SystemTest, ReleaseScriptHandleWhileAttachedGivesTheReferenceBack)
{
    Run("held <- [1];");
    HSQOBJECT handle = Evaluate("held").GetObject();
    // The reference count is read before and after sq_addref, so the test checks the change, not
    // an absolute count.
    const SQUnsignedInteger before = sq_getrefcount(machine_.Vm(), &handle);
    sq_addref(machine_.Vm(), &handle);
    EXPECT_EQ(sq_getrefcount(machine_.Vm(), &handle), before + 1);
    // A copy is taken because ReleaseScriptHandle nulls the handle it is given, and the count is
    // then read through the copy.
    HSQOBJECT copy = handle;
    system_->ReleaseScriptHandle(handle);
    EXPECT_EQ(handle._type, OT_NULL);
    EXPECT_EQ(sq_getrefcount(machine_.Vm(), &copy), before);
}

}  // namespace
