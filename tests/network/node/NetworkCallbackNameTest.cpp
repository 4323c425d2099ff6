// Every failing network callback is reported under its own name: a spectator's StreamStart and
// StreamEnd functions too.

#include "core/script/ScriptErrorLog.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputSingle.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkStreamingSession.h"
#include "network/node/Node.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeBus.h"
#include "tests/network/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Adds nothing to EngineFixture; each test runs on its own engine.
class NetworkCallbackNameTest : public EngineTests::EngineFixture {};

TEST_F(NetworkCallbackNameTest, StreamStartAndStreamEndErrorsNameTheirCallback)
{
    NetTest::NodeBus bus;
    Run("caster <- orrery.NetworkServer(); watcher <- orrery.NetworkClient();");
    const auto caster = NetTest::InstanceOf<Orrery::NetworkServer>(Engine(), "caster");
    const auto watcher = NetTest::InstanceOf<Orrery::NetworkClient>(Engine(), "watcher");
    auto casterPort = bus.NewPort(1);
    auto watcherPort = bus.NewPort(0);
    ASSERT_TRUE(caster->InitWith(casterPort, 0, 1));
    ASSERT_TRUE(watcher->InitWith(watcherPort, 0, 0));
    bus.Link(*casterPort, 0, *watcherPort);
    caster->SetWindowClock(bus.Clock());
    watcher->SetWindowClock(bus.Clock());
    // Both StreamingPlay callbacks throw, so each failure must be reported under its own name.
    Run("caster.BeginSyncInput(null, 1, false); caster.BeginStreaming();"
        "watcher.BeginStreamingPlay(function() { throw \"start failed\"; }, function() { throw \"end failed\"; });");
    const auto session = caster->currentInput.load();
    ASSERT_TRUE(session);
    ::testing::internal::CaptureStderr();
    // The first 20 ticks each push one word for device 0; tick 20 ends the stream, and the
    // remaining ticks let that end reach the watcher.
    for (int t = 0; t < 200; ++t) {
        bus.Deliver();
        if (t < 20) {
            session->recorder->PushWord(0, static_cast<std::uint16_t>(t));
            session->devices[0]->Update();
        } else if (t == 20) {
            Run("caster.EndStreaming();");
        }
        Engine().Tick();
        // Plays every word the watcher holds by updating each device of its stream until
        // StreamingPlay is false.
        while (watcher->StreamingPlay()) {
            for (auto& device : watcher->stream.load()->input.load()->devices) device->Update();
        }
    }
    // Flushed before reading stderr, so errors the log still holds are printed into the captured
    // text.
    Orrery::FlushScriptErrors();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("network callback StreamStart failed: start failed"), std::string::npos) << errors;
    EXPECT_NE(errors.find("network callback StreamEnd failed: end failed"), std::string::npos) << errors;
}

}  // namespace
