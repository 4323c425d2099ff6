#include "host/progress/ScriptTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

namespace {

// How a thread nests script time and engine work, outermost first, and whether it runs a
// script at the innermost point.
struct Nesting {
    std::vector<bool> scopes;  // true: a script call, false: engine work
    bool runsScript;
};

const std::vector<Nesting>& Nestings()
{
    static const std::vector<Nesting> nestings = {
        {{true}, true},
        {{true, true}, true},                // a script called from a script
        {{true, false}, false},              // an engine call of a script
        {{true, false, true}, true},         // a script the engine calls back
        {{true, false, false}, false},       // engine work inside engine work
        {{true, false, true, false}, false},
        {{false}, false},                    // the engine's own work
        {{false, true}, true},               // a script started by the engine's own work
    };
    return nestings;
}

// Opens the scopes of nesting from the given depth on, then calls inner at the innermost point.
void Nest(const Nesting& nesting, std::size_t depth, const std::function<void()>& inner)
{
    if (depth == nesting.scopes.size()) {
        inner();
        return;
    }
    if (nesting.scopes[depth]) {
        Host::ScriptRuns script;
        Nest(nesting, depth + 1, inner);
    } else {
        Host::EngineWork work;
        Nest(nesting, depth + 1, inner);
    }
}

// Each nesting, entered on its own, is seen as it is by another thread and leaves nothing behind.
TEST(ScriptTimeTest, AnotherThreadSeesEachNestingAsItIs)
{
    for (const Nesting& nesting : Nestings()) {
        SCOPED_TRACE(::testing::PrintToString(nesting.scopes));
        std::optional<int> seen;
        Nest(nesting, 0, [&seen] { std::thread([&seen] { seen = Host::ThreadsRunningScripts(); }).join(); });
        EXPECT_EQ(seen, nesting.runsScript ? 1 : 0);
        EXPECT_EQ(Host::ThreadsRunningScripts(), 0);
    }
}

// Threads enter and leave script time through every nesting, many thousands of times, while a
// reader looks as the watchdog does. One more thread runs a script for the whole time (a script
// that runs on) and another stays in engine work inside its script call: the reader must always
// see the first and never the second, and never more threads than can run a script.
TEST(ScriptTimeStressTest, AReaderSeesOnlyCountsTheThreadsCanMake)
{
    constexpr int kChurners = 4;
    constexpr int kRounds = 20000;

    std::latch pinned(2);
    std::atomic<bool> release{false};
    const auto hold = [&](bool inEngineWork) {
        Host::ScriptRuns script;
        std::optional<Host::EngineWork> work;
        if (inEngineWork)
            work.emplace();
        pinned.count_down();
        release.wait(false);
    };
    std::thread runsOn(hold, false);
    std::thread inEngine(hold, true);
    pinned.wait();
    EXPECT_EQ(Host::ThreadsRunningScripts(), 1);

    std::atomic<int> churnersLeft{kChurners};
    std::atomic<long> innermost{0};
    std::vector<std::thread> churners;
    for (int index = 0; index < kChurners; ++index) {
        churners.emplace_back([&, index] {
            const std::vector<Nesting>& nestings = Nestings();
            for (int round = 0; round < kRounds; ++round) {
                const Nesting& nesting = nestings[static_cast<std::size_t>(round + index) % nestings.size()];
                Nest(nesting, 0, [&innermost] { innermost.fetch_add(1, std::memory_order_relaxed); });
            }
            churnersLeft.fetch_sub(1);
        });
    }

    long reads = 0;
    long belowOne = 0;
    long aboveMost = 0;
    int lowest = 1;
    int highest = 1;
    while (churnersLeft.load() > 0) {
        const int seen = Host::ThreadsRunningScripts();
        ++reads;
        belowOne += seen < 1;
        aboveMost += seen > 1 + kChurners;
        lowest = std::min(lowest, seen);
        highest = std::max(highest, seen);
    }
    for (std::thread& churner : churners)
        churner.join();

    EXPECT_EQ(belowOne, 0) << "lowest " << lowest << " in " << reads << " reads";
    EXPECT_EQ(aboveMost, 0) << "highest " << highest << " in " << reads << " reads";
    EXPECT_EQ(innermost.load(), long{kChurners} * kRounds);
    // The churn left nothing behind: only the script that runs on is seen.
    EXPECT_EQ(Host::ThreadsRunningScripts(), 1);
    release = true;
    release.notify_all();
    runsOn.join();
    inEngine.join();
    EXPECT_EQ(Host::ThreadsRunningScripts(), 0);
}

}  // namespace
