#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "host/d3d9/StateThreadCheck.h"

namespace Host {
namespace {

// One thread is inside a state call (named first) while another makes one (named second).
void Overlap(StateThreadCheck& check, const char* held, const char* made)
{
    std::latch entered(1);
    std::latch done(1);
    std::thread rendering([&] {
        const StateThreadCheck::Use use(check, held);
        entered.count_down();
        done.wait();
    });
    entered.wait();
    {
        const StateThreadCheck::Use use(check, made);
    }
    done.count_down();
    rendering.join();
}

TEST(StateThreadCheckTest, AStateCallWhileAnotherThreadIsInOneStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            StateThreadCheck check(true);
            Overlap(check, "SetRenderTarget", "CopyState");
        },
        "CopyState on one thread while another thread is in SetRenderTarget");
}

TEST(StateThreadCheckTest, NestedCallsTakingTurnsAndASwitchedOffCheckPass)
{
    StateThreadCheck check(true);
    {
        const StateThreadCheck::Use outer(check, "CreateStateBlock");
        const StateThreadCheck::Use inner(check, "CopyState");
    }
    // The rendering thread's turn and then a thread it waited for.
    std::thread waitedFor([&] { const StateThreadCheck::Use use(check, "SetRenderTarget"); });
    waitedFor.join();
    const StateThreadCheck::Use again(check, "SetViewport");

    StateThreadCheck off(false);
    Overlap(off, "SetRenderTarget", "CopyState");
}

}  // namespace
}  // namespace Host
