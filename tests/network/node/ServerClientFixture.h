#pragma once

// A script server with four child slots and a client, each over its own fake transport: the
// start of the lockstep and streaming tests. Game thread only.

#include "network/node/Node.h"
#include "tests/engine/EngineFixture.h"
#include "tests/network/node/FakeTransport.h"
#include "tests/network/node/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace NetTest {

class ServerClientFixture : public EngineTests::EngineFixture {
protected:
    // `extraScript` runs after the two nodes are made.
    void SetUpNodes(const std::string& extraScript)
    {
        EngineFixture::SetUp();
        Run("server <- orrery.NetworkServer(); client <- orrery.NetworkClient(); " + extraScript);
        server = Instance<Orrery::NetworkServer>("server");
        client = Instance<Orrery::NetworkClient>("client");
        serverLink = std::make_shared<FakeTransport>();
        clientLink = std::make_shared<FakeTransport>();
        serverLink->childStates.assign(4, 0);
        ASSERT_TRUE(server->InitWith(serverLink, 0, 4));
        ASSERT_TRUE(client->InitWith(clientLink, 0, 0));
    }
    template <class T>
    std::shared_ptr<T> Instance(const std::string& name)
    {
        return InstanceOf<T>(Engine(), name);
    }

    std::shared_ptr<Orrery::NetworkServer> server;
    std::shared_ptr<Orrery::NetworkClient> client;
    std::shared_ptr<FakeTransport> serverLink;
    std::shared_ptr<FakeTransport> clientLink;
};

}  // namespace NetTest
