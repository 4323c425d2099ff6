#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "CountingEffect.h"
#include "WaitFor.h"
#include "effect/manager/FXLoaderList.h"
#include "tests/support/TimingFactor.h"

namespace Orrery {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An effect whose build takes `steps` short steps and, like a long warm-up, reads the list's
// call-off flag between them. It notes any call made after the test let it leave.
class SteppedBuild final : public Testing::CountingEffect {
public:
    explicit SteppedBuild(const FXLoaderList& list, int steps) : list_(list), steps_(steps) {}

    bool CreateInstance() override
    {
        ++instances;
        Check();
        building = true;
        // Bounded, so that a build nobody calls off cannot hang the test.
        const auto until = Clock::now() + TestSupport::Scaled(std::chrono::seconds(30));
        bool built = true;
        for (int step = 0; step < steps_; ++step) {
            if (list_.CallCancelled().load()) {
                ++calledOff;
                built = false;
                break;
            }
            if (Clock::now() > until) {
                overran = true;
                break;
            }
            std::this_thread::sleep_for(20us);
        }
        building = false;
        return built;
    }
    bool Update() override
    {
        ++updates;
        Check();
        return true;
    }

    std::atomic<bool> building{false};
    std::atomic<bool> left{false};
    std::atomic<int> calledOff{0};
    std::atomic<bool> overran{false};
    std::atomic<bool> calledAfterLeaving{false};

private:
    void Check()
    {
        if (left) {
            calledAfterLeaving = true;
        }
    }

    const FXLoaderList& list_;
    const int steps_;
};

using Testing::WaitFor;

constexpr int kEndless = 1 << 30;

TEST(FXLoaderListTest, LeavingCallsOffTheBuildInProgress)
{
    FXLoaderList list;
    SteppedBuild effect(list, kEndless);
    SteppedBuild next(list, 1);
    list.PostListed(effect);
    list.PostListed(next);
    std::thread loader([&] { list.RunPass(); });
    ASSERT_TRUE(WaitFor([&] { return effect.building.load(); }));
    list.Leave(effect);
    effect.left = true;
    loader.join();
    EXPECT_EQ(effect.calledOff, 1);
    EXPECT_FALSE(effect.overran) << "the build ran on while its effect left";
    EXPECT_EQ(next.instances, 1) << "the pass goes on with the next request";
    EXPECT_EQ(next.calledOff, 0);
    EXPECT_EQ(list.LiveCount(), 1u);
    list.RunPass();
    EXPECT_FALSE(effect.calledAfterLeaving);
    list.Leave(next);
}

TEST(FXLoaderListTest, StoppingCallsOffTheBuildAndKeepsTheRequestsQueued)
{
    FXLoaderList list;
    auto slow = std::make_shared<SteppedBuild>(list, kEndless);
    SteppedBuild waiting(list, 1);
    list.PostHeld(slow);
    list.PostListed(waiting);
    std::thread loader([&] { list.RunPass(); });
    ASSERT_TRUE(WaitFor([&] { return slow->building.load(); }));
    list.Stop();
    loader.join();
    EXPECT_EQ(slow->calledOff, 1);
    EXPECT_EQ(waiting.instances, 0) << "no new call once stopping";
    EXPECT_EQ(list.LiveCount(), 0u);

    // Stopped, a pass does nothing; resumed, both requests are served again, in their order.
    list.RunPass();
    EXPECT_EQ(slow->instances, 1);
    list.Resume();
    std::thread again([&] { list.RunPass(); });
    ASSERT_TRUE(WaitFor([&] { return slow->instances == 2 && slow->building.load(); }));
    list.Stop();
    again.join();
    list.Resume();
    EXPECT_EQ(waiting.instances, 0);
    slow.reset();
    list.RunPass();
    EXPECT_EQ(waiting.instances, 1);
    EXPECT_EQ(list.LiveCount(), 1u);
    list.Leave(waiting);
}

// A loader thread runs passes while this thread posts effects whose builds and updates take a
// while, lets them leave at random moments and stops and resumes the passes: every leave and
// stop returns once the call in progress has seen the call-off, and no effect is called after it
// left.
TEST(FXLoaderListTest, EffectsLeaveAndPassesStopAtRandomMomentsOfLongBuilds)
{
    FXLoaderList list;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        while (!done) {
            list.RunPass();
            std::this_thread::sleep_for(100us);
        }
    });
    std::mt19937 random(85);
    std::vector<std::unique_ptr<SteppedBuild>> playing;
    std::vector<std::unique_ptr<SteppedBuild>> finished;
    const auto until = Clock::now() + 1500ms;
    int rounds = 0;
    while (Clock::now() < until) {
        ++rounds;
        const int steps = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? kEndless : 50;
        playing.push_back(std::make_unique<SteppedBuild>(list, steps));
        list.PostListed(*playing.back());
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 800)(random)));
        switch (random() % 3) {
        case 0: {
            const std::size_t victim = std::uniform_int_distribution<std::size_t>(0, playing.size() - 1)(random);
            list.Leave(*playing[victim]);
            playing[victim]->left = true;
            finished.push_back(std::move(playing[victim]));
            playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(victim));
            break;
        }
        case 1:
            list.Stop();
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 200)(random)));
            list.Resume();
            break;
        default:
            break;
        }
    }
    for (std::unique_ptr<SteppedBuild>& effect : playing) {
        list.Leave(*effect);
        effect->left = true;
        finished.push_back(std::move(effect));
    }
    done = true;
    loader.join();
    // The count is taken at a pass's end: the last leaves may have come after the loader's last.
    list.RunPass();
    int calledOff = 0;
    for (const std::unique_ptr<SteppedBuild>& effect : finished) {
        EXPECT_FALSE(effect->calledAfterLeaving);
        EXPECT_FALSE(effect->overran);
        calledOff += effect->calledOff;
    }
    EXPECT_GT(calledOff, 0) << rounds << " rounds";
    EXPECT_EQ(list.LiveCount(), 0u);
}

}  // namespace
}  // namespace Orrery
