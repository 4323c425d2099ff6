// A client that refuses its server's match for another number of devices tells the server, over
// 127.0.0.1: the server's side says so, once, and the match starts when the client begins one of
// the server's shape.

#include "core/script/bind/Sqrat.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/Node.h"
#include "tests/network/node/LoopbackMatchFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NetworkMatchRefusalTest : public NetTest::LoopbackMatchFixture {};

TEST_F(NetworkMatchRefusalTest, TheServerHearsThatItsChildRefusedItsMatch)
{
    Run("server <- orrery.NetworkServer(); ok <- server.Init(0, 1);"
        "client <- orrery.NetworkClient(); client.Init(0, 0);"
        "joined <- false; client.ConnectComplete = function(index, value, reply) { ::joined = true; };");
    ASSERT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    const auto server = Instance<Orrery::NetworkServer>("server");
    const auto client = Instance<Orrery::NetworkClient>("client");
    ASSERT_TRUE(Engine().Evaluate("client.Connect(\"127.0.0.1\", " + PortOf(*server) + ", {})").Cast<bool>());
    ASSERT_TRUE(TickUntil("joined"));

    Run("server.BeginSyncInput(null, 2, false); client.BeginSyncInput(null, 3, false);");
    const std::string heard = "child 0 refused match 1";
    std::string said;
    testing::internal::CaptureStderr();
    for (int i = 0; i < Ticks(1500); ++i) {
        EXPECT_FALSE(server->SyncInput());
        TickOnce();
    }
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(heard), std::string::npos) << said;
    EXPECT_EQ(said.find(heard), said.rfind(heard)) << "said once: " << said;
    EXPECT_EQ(client->currentInput.load()->id.load(), 0u);

    // The client begins a match of the server's shape: the server's announcement starts it.
    Run("client.BeginSyncInput(null, 2, false);");
    bool stepped = false;
    for (int i = 0; i < Ticks(5000) && !stepped; ++i) {
        stepped = server->SyncInput();
        client->SyncInput();
        TickOnce();
    }
    EXPECT_TRUE(stepped);
    EXPECT_EQ(client->currentInput.load()->id.load(), 1u);
}

}  // namespace
