/*
 * The root node of the tree: it only takes children, hands every child's datagram to the common
 * receive path and ignores parent traffic.
 */
#pragma once

#include "network/node/NetworkNode.h"

#include <memory>

namespace Sqrat {
class Table;
}

namespace Orrery {

// The root of a tree of nodes: it takes children only (script class "NetworkServer").
class NetworkServer final : public std::enable_shared_from_this<NetworkServer>, public NetworkNode {
public:
    explicit NetworkServer(HSQUIRRELVM v) : NetworkNode(v, false) {}

    ~NetworkServer() override { CloseTransport(); }

    std::weak_ptr<NetworkNode> GetWeak() override { return weak_from_this(); }
    void OnReceiveFromChild(std::uint32_t childIndex, const std::uint8_t* data, std::uint32_t size) override
    {
        ReceiveCommon(static_cast<int>(childIndex), data, size);
    }
    void OnReceiveFromParent(const std::uint8_t*, std::uint32_t) override {}

    int stepCounter = 0;
    std::uint32_t inputSessionCounter = 0;

    static void RegisterScript(Sqrat::Table& table);

protected:
    int& StepCounter() override { return stepCounter; }
    // Skips zero on wrap-around, since the streaming code treats an id of 0 as no match. For
    // example, after 4294967295 the increment gives 0, so 1 is returned instead.
    std::uint32_t NextInputSessionId() override
    {
        if (++inputSessionCounter == 0) inputSessionCounter = 1;
        return inputSessionCounter;
    }
};

}  // namespace Orrery
