#include "app/system/System.h"

#include "tests/app/system/SystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

enum class Outcome { Succeeds, Fails, Throws };

bool RunTask(Outcome outcome)
{
    if (outcome == Outcome::Throws)
        throw std::runtime_error("task failed on purpose");
    return outcome == Outcome::Succeeds;
}

// Callbacks whose only reference is the one the system keeps: a token captured by the closure
// records the thread that gives the closure back, and the closure records its calls.
class TaskCallbackTest : public SystemFixture {
protected:
    static SQInteger TokenReleased(SQUserPointer pointer, SQInteger)
    {
        auto* self = *static_cast<TaskCallbackTest**>(pointer);
        std::lock_guard lock(self->releaseMutex_);
        self->releaseThreads_.push_back(std::this_thread::get_id());
        return 1;
    }

    // A closure holding a token; nothing else in the machine refers to it.
    Sqrat::Object NewCallback()
    {
        HSQUIRRELVM v = machine_.Vm();
        const SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, "token", -1);
        *static_cast<TaskCallbackTest**>(sq_newuserdata(v, sizeof(TaskCallbackTest*))) = this;
        sq_setreleasehook(v, -1, &TokenReleased);
        sq_newslot(v, -3, SQFalse);
        sq_settop(v, top);
        return machine_.Evaluate(
            "(function() { local token = ::token; delete ::token; "
            "return function(result) { Record(result); return token; }; })()");
    }

    void Post(Outcome outcome, std::atomic<bool>* gate = nullptr)
    {
        system_->PostTaskWithCallback(
            [outcome, gate] {
                while (gate != nullptr && !gate->load())
                    std::this_thread::sleep_for(1ms);
                return RunTask(outcome);
            },
            NewCallback());
    }

    std::vector<std::thread::id> ReleaseThreads()
    {
        std::lock_guard lock(releaseMutex_);
        return releaseThreads_;
    }

    void TickUntilCalled(std::size_t calls)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (log_.size() < calls && std::chrono::steady_clock::now() < deadline) {
            system_->Update();
            std::this_thread::sleep_for(1ms);
        }
    }

    std::mutex releaseMutex_;
    std::vector<std::thread::id> releaseThreads_;
};

struct OutcomeCase {
    const char* name;
    Outcome outcome;
    const char* call;
};

class TaskCallbackOutcomeTest : public TaskCallbackTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Whatever the task does, the callback hears of it on the game thread (a task that throws
// counts as failed) and is given back there.
TEST_P(TaskCallbackOutcomeTest, CallbackIsCalledAndGivenBackOnTheGameThread)
{
    Post(GetParam().outcome);
    TickUntilCalled(1);
    EXPECT_EQ(log_, std::vector<std::string>{GetParam().call});
    EXPECT_EQ(ReleaseThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskCallbackOutcomeTest,
                         ::testing::Values(OutcomeCase{"succeeds", Outcome::Succeeds, "true"},
                                           OutcomeCase{"fails", Outcome::Fails, "false"},
                                           OutcomeCase{"throws", Outcome::Throws, "false"}),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// A system released while its tasks still run gives their callbacks back on the game thread,
// uncalled.
TEST_F(TaskCallbackTest, ReleaseGivesPendingCallbacksBackOnTheGameThread)
{
    std::atomic<bool> gate{false};
    Post(Outcome::Throws, &gate);
    Post(Outcome::Succeeds);
    std::thread opener([&gate] {
        std::this_thread::sleep_for(20ms);
        gate = true;
    });
    system_->Release();
    opener.join();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(ReleaseThreads(), std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

// Stress (run it under the ThreadSanitizer build): tasks that succeed, fail and throw race with
// ticks and with the system's release and destruction; every callback is given back on the game
// thread, and the worker never ends up destroying the system.
TEST_F(TaskCallbackTest, TasksRaceWithTicksAndRelease)
{
    constexpr int kRounds = 40;
    constexpr int kTasks = 12;
    std::size_t given = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int task = 0; task < kTasks; ++task)
            Post(static_cast<Outcome>((round + task) % 3));
        for (int tick = 0; tick < round % 4; ++tick) {
            system_->Update();
            std::this_thread::sleep_for(100us);
        }
        system_->Release();
        system_.reset();
        given += kTasks;
        const std::vector<std::thread::id> threads = ReleaseThreads();
        ASSERT_EQ(threads.size(), given) << "round " << round;
        ASSERT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()),
                  static_cast<std::ptrdiff_t>(given))
            << "callbacks given back off the game thread by round " << round;
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
    }
}

}  // namespace
