#include "core/script/bind/Sqrat.h"
#include "host/progress/ScriptTime.h"

#include "tests/core/script/bind/BareMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Looks, from a thread of its own as the quit watchdog does, at how many threads run a script:
// without pause, and once more each time the game thread asks, while that thread waits for the
// answer. Only the game thread runs scripts here, so any look that sees more than one is wrong.
class Lookout {
public:
    Lookout() : thread_([this] { Watch(); }) {}
    ~Lookout()
    {
        stop_ = true;
        thread_.join();
    }
    Lookout(const Lookout&) = delete;
    Lookout& operator=(const Lookout&) = delete;

    // What the lookout sees while the calling thread is held here.
    int Look()
    {
        const unsigned question = asked_.fetch_add(1) + 1;
        for (unsigned answer = answered_.load(); answer != question; answer = answered_.load())
            answered_.wait(answer);
        return seen_.load();
    }

    void CountLine() { ++lines_; }
    long Lines() const { return lines_; }
    long Looks() const { return looks_.load(); }
    long OutOfRange() const { return outOfRange_.load(); }

private:
    void Watch()
    {
        while (!stop_.load()) {
            const int seen = Host::ThreadsRunningScripts();
            looks_.fetch_add(1, std::memory_order_relaxed);
            if (seen < 0 || seen > 1)
                outOfRange_.fetch_add(1);
            const unsigned question = asked_.load();
            if (question == answered_.load()) {
                std::this_thread::yield();
                continue;
            }
            seen_ = Host::ThreadsRunningScripts();
            answered_ = question;
            answered_.notify_one();
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<unsigned> asked_{0};
    std::atomic<unsigned> answered_{0};
    std::atomic<int> seen_{0};
    std::atomic<long> looks_{0};
    std::atomic<long> outOfRange_{0};
    long lines_ = 0;  // the game thread's
    std::thread thread_;
};

Lookout& LookoutOf(HSQUIRRELVM v)
{
    return *static_cast<Lookout*>(sq_getforeignptr(v));
}

// Each line a script reaches, it runs: the lookout must see it.
void OnLine(HSQUIRRELVM v, SQInteger type, const SQChar*, SQInteger line, const SQChar*)
{
    if (type != 'l')
        return;
    Lookout& lookout = LookoutOf(v);
    EXPECT_EQ(lookout.Look(), 1) << "on line " << line;
    lookout.CountLine();
}

constexpr char kRound[] = R"(
function Round() {
    local total = 0;
    total += Engine(function() {
        Wait();
        return Nested();
    });
    try {
        Fail();
    } catch (error) {
        total += 10;
    }
    try {
        Engine(function() { throw "from the callback"; });
    } catch (error) {
        total += 100;
    }
    return total;
}
)";

// A script the engine calls calls the engine, which calls a script back, which waits through
// the engine and calls it again; engine calls fail, and a script called back fails. The lookout
// sees a script run exactly where one does, each time, for thousands of rounds.
TEST(BindingScriptTime, TheWatchdogSeesAScriptOnlyWhereOneRuns)
{
    constexpr int kRounds = 2000;
    BareMachine machine;
    Lookout lookout;
    HSQUIRRELVM v = machine.vm();
    sq_setforeignptr(v, &lookout);
    Sqrat::RootTable root(v);
    // An engine call, and the script it calls back.
    root.Func("Engine", [&lookout](Sqrat::Function callback) {
        EXPECT_EQ(lookout.Look(), 0) << "in an engine call";
        const int result = callback.Evaluate<int>();
        EXPECT_EQ(lookout.Look(), 0) << "in an engine call after its callback";
        return result + 1;
    });
    root.Func("Nested", [&lookout] {
        EXPECT_EQ(lookout.Look(), 0) << "in an engine call of a script called back";
        return 1;
    });
    root.Func("Fail", [&lookout] {
        EXPECT_EQ(lookout.Look(), 0) << "in an engine call that fails";
        throw Sqrat::Exception("failed");
    });
    // A script's wait through the engine is the script's time.
    root.Func("Wait", [&lookout] {
        Host::ScriptRuns waiting;
        EXPECT_EQ(lookout.Look(), 1) << "in a script's wait";
    });
    sq_enabledebuginfo(v, SQTrue);
    ASSERT_TRUE(machine.Run(kRound).ok);
    sq_setnativedebughook(v, &OnLine);
    Sqrat::Function round = root.GetFunction("Round");
    ASSERT_FALSE(round.IsNull());

    for (int index = 0; index < kRounds && !HasFailure(); ++index) {
        ASSERT_EQ(round.Evaluate<int>(), 112);
        EXPECT_EQ(lookout.Look(), 0) << "after the round";
    }
    sq_setnativedebughook(v, nullptr);
    // The hook looked on the lines of every round (a dozen a round).
    EXPECT_GE(lookout.Lines(), 10L * kRounds);
    EXPECT_EQ(lookout.OutOfRange(), 0) << "in " << lookout.Looks() << " looks";
}

}  // namespace
