#pragma once

#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "network/transport/UDP.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/NodeTestSupport.h"
#include "tests/network/support/LossyRelay.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace NetTest {

// A script server (`server`, one child slot) and a script client (`client`) in one engine, over
// real sockets of 127.0.0.1, the client joined through the tests' relay. The scripts count the
// joins (`joins`, `accepted`) and the leaves (`left`, `gone`). Test thread only.
class RelayedPairFixture : public EngineTests::EngineFixture {
protected:
    bool True(const std::string& expression) { return Engine().Evaluate(expression).Cast<bool>(); }
    int Int(const std::string& expression) { return Engine().Evaluate(expression).Cast<int>(); }
    std::string Text(const std::string& expression) { return Engine().Evaluate(expression).Cast<std::string>(); }

    // The nodes get transports of `serverTiming` and `clientTiming`, and the client joins through a
    // relay of `weather`.
    void Join(const GX4::TransportTiming& serverTiming, const GX4::TransportTiming& clientTiming,
              LossyRelay::Weather weather, std::uint32_t seed)
    {
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient();");
        for (const auto& [name, timing] : {std::pair{"server", serverTiming}, std::pair{"client", clientTiming}}) {
            std::shared_ptr<Orrery::NetworkNode> node = NodeOf(name);
            ASSERT_TRUE(node);
            node->SetTransportFactory([timing] {
                GX4::UDP::Options options;
                options.timing = timing;
                return std::make_shared<GX4::UDP>(options);
            });
        }
        Run("ok <- server.Init(0, 1) && client.Init(0, 0);");
        ASSERT_TRUE(True("ok"));
        Run("joins <- 0; accepted <- 0; left <- 0; gone <- 0;"
            "client.ConnectComplete = function(i, v, r) { ::joins++; };"
            "client.DisconnectParent = function() { ::left++; };"
            "server.ConnectRequest = function(i, v, q, r) { ::accepted++; return true; };"
            "server.DisconnectChild = function(i) { ::gone++; };");
        const auto server = NodeOf("server");
        relay = std::make_unique<LossyRelay>(dynamic_cast<GX4::UDP&>(*server->Transport()).OwnEndpoint().Port(), weather, seed);
        ASSERT_TRUE(True("client.Connect(\"127.0.0.1\", " + std::to_string(relay->Port()) + ", {})"));
        ASSERT_TRUE(Play("joins == 1 && accepted == 1", std::chrono::seconds(20)));
    }
    void Join(const GX4::TransportTiming& timing, LossyRelay::Weather weather, std::uint32_t seed)
    {
        Join(timing, timing, weather, seed);
    }

    // Ticks the engine, a frame taking `frame`, running `each` before every tick, until the
    // expression holds or the limit (stretched) passes; an empty expression plays the whole time.
    bool Play(const std::string& until, std::chrono::milliseconds limit, const std::string& each = "",
              std::chrono::milliseconds frame = std::chrono::milliseconds(16))
    {
        const auto end = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (std::chrono::steady_clock::now() < end) {
            if (!until.empty() && True(until)) return true;
            if (!each.empty()) Run(each);
            Engine().Tick();
            std::this_thread::sleep_for(frame);
        }
        return !until.empty() && True(until);
    }

    // The node behind a script variable holding a server or a client.
    std::shared_ptr<Orrery::NetworkNode> NodeOf(const std::string& name)
    {
        if (auto server = InstanceOf<Orrery::NetworkServer>(Engine(), name)) return server;
        return InstanceOf<Orrery::NetworkClient>(Engine(), name);
    }

    void TearDown() override
    {
        Run("server = null; client = null; collectgarbage();");
        relay.reset();
        EngineFixture::TearDown();
    }

    std::unique_ptr<LossyRelay> relay;
};

}  // namespace NetTest
