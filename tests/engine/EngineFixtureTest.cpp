#include "tests/engine/EngineFixture.h"

#include "core/script/bind/Convert.h"

#include <gtest/gtest.h>

namespace {

using EngineFixtureTest = EngineTests::EngineFixture;

// A script makes an engine object and counts ticks; frames are cleared to the chosen colour.
TEST_F(EngineFixtureTest, ScriptTicksAndAClearedFrameReadsBack)
{
    Run(R"(
        watcher <- orrery.DirectoryWatchDog();
        ticks <- 0;
        orrery.SetGlobalUpdateFunction(function() { ::ticks += 1; });
    )");
    Engine().Tick(10);
    EXPECT_EQ(Engine().Evaluate("ticks").Cast<int>(), 10);

    Engine().SetClearColor(0xFF2040C0);
    Engine().Frame();
    const Host::RgbaImage frame = ReadBack();
    ASSERT_EQ(frame.width, static_cast<UINT>(EngineTests::EngineHarness::kWidth));
    EXPECT_EQ(frame.At(3, 5), 0xFF2040C0u);
    EXPECT_EQ(frame.At(frame.width - 1, frame.height - 1), 0xFF2040C0u);
}

// Errors of a script come back as text instead of failing silently.
TEST_F(EngineFixtureTest, ScriptErrorsComeBackAsText)
{
    EXPECT_NE(Engine().Run("orrery.NoSuchFunction();"), "");
    EXPECT_NE(Engine().Run("local a = ;"), "");
}

}  // namespace
