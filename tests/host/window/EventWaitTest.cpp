/*
 * Tests Host::WaitForEvent over SDL's event queue alone. An idle wait must sleep, neither polling
 * nor burning CPU, yet return soon after another thread pushes; queued events come back in push
 * order without blocking; a null event pointer returns 1 while leaving the queue as it was; and
 * thousands of concurrent pushes all arrive. Time limits are scaled through
 * TestSupport::PacedLimit.
 */
#include "host/window/EventWait.h"
#include "tests/support/MachinePace.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class EventWaitTest : public ::testing::Test {
protected:
    // Only the events subsystem is started, and SDL_Quit in TearDown gives each test an empty
    // queue.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    // Wake-ups (voluntary switches) and CPU time of the calling thread.
    struct ThreadUse {
        long wakes = 0;
        std::chrono::microseconds cpu{0};
    };
    // RUSAGE_THREAD counts only the calling thread, so the pusher's sleep and work stay out of the
    // figures; wakes are voluntary context switches, CPU time is user plus system.
    static ThreadUse Use()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        // A timeval of {1, 250000} becomes 1250000 microseconds.
        const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
        return {usage.ru_nvcsw, micros(usage.ru_utime) + micros(usage.ru_stime)};
    }

    static SDL_Event UserEvent(int code)
    {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        event.user.code = code;
        return event;
    }
};

// An idle wait sleeps through the quiet second (SDL's own wait would wake about a thousand
// times), neither waking nor spinning, and still returns promptly when another thread pushes.
TEST_F(EventWaitTest, IdleWaitSleepsUntilAnotherThreadPushes)
{
    Clock::time_point pushedAt;
    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        SDL_Event event = UserEvent(7);
        // The pusher writes pushedAt just before pushing; the join at 362 makes the value visible
        // before it is read.
        pushedAt = Clock::now();
        SDL_PushEvent(&event);
    });
    TestSupport::PacedLimit paced;
    const ThreadUse before = Use();
    SDL_Event event{};
    const int got = Host::WaitForEvent(&event);
    const Clock::time_point returnedAt = Clock::now();
    const ThreadUse after = Use();
    pusher.join();
    ASSERT_EQ(got, 1);
    EXPECT_EQ(event.type, static_cast<Uint32>(SDL_USEREVENT));
    EXPECT_EQ(event.user.code, 7);
    // Fewer than 20 wakes over about a second, against the roughly thousand the comment above
    // gives for SDL's own wait.
    EXPECT_LT(after.wakes - before.wakes, 20);
    EXPECT_LT(after.cpu - before.cpu, std::chrono::milliseconds(50));
    // The push must reach the waiter within 50 ms, widened by the measured machine pace.
    EXPECT_LT(returnedAt - pushedAt, paced.Limit(std::chrono::milliseconds(0), std::chrono::milliseconds(50)))
        << "pace " << paced.Pace();
}

TEST_F(EventWaitTest, QueuedEventsReturnAtOnceAndANullEventOnlyWaits)
{
    SDL_Event first = UserEvent(1);
    SDL_Event second = UserEvent(2);
    SDL_PushEvent(&first);
    SDL_PushEvent(&second);
    // Returns 1 without taking an event: the next two waits still get codes 1 and 2, in push
    // order.
    EXPECT_EQ(Host::WaitForEvent(nullptr), 1);
    SDL_Event event{};
    ASSERT_EQ(Host::WaitForEvent(&event), 1);
    EXPECT_EQ(event.user.code, 1);
    ASSERT_EQ(Host::WaitForEvent(&event), 1);
    EXPECT_EQ(event.user.code, 2);
}

// Many pushes from several threads, each waited for: none is lost between a wake and the event
// entering the queue.
TEST_F(EventWaitTest, EveryPushFromOtherThreadsIsSeen)
{
    constexpr int kThreads = 4;
    constexpr int kPushes = 500;
    std::vector<std::thread> pushers;
    // Four threads of 500 pushes make 2000 events; sleeping at i = 0, 50, ..., 450 (ten times per
    // thread) spreads the pushes over the waits instead of filling the queue at once.
    for (int t = 0; t < kThreads; ++t)
        pushers.emplace_back([] {
            for (int i = 0; i < kPushes; ++i) {
                SDL_Event event = UserEvent(i);
                SDL_PushEvent(&event);
                if (i % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    TestSupport::PacedLimit paced;
    const auto start = Clock::now();
    int seen = 0;
    SDL_Event event{};
    // Only user events are counted, and the loop also stops if a wait fails, so a lost event shows
    // as a short count rather than a hang.
    while (seen < kThreads * kPushes && Host::WaitForEvent(&event) == 1)
        seen += event.type == SDL_USEREVENT ? 1 : 0;
    for (auto& pusher : pushers)
        pusher.join();
    EXPECT_EQ(seen, kThreads * kPushes);
    // All 2000 must arrive within five seconds, scaled by pace.
    EXPECT_LT(Clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(5)));
}

}  // namespace
