/*
 * A joining node hands datagrams from its parent and from each child to the shared receive path,
 * and gives the base a weak handle to itself and its step counter.
 */
#pragma once

#include "network/node/NetworkNode.h"

#include <memory>

namespace Sqrat {
class Table;
}

namespace Orrery {

// A node that joins a parent and may take children of its own (script class "NetworkClient").
class NetworkClient final : public std::enable_shared_from_this<NetworkClient>, public NetworkNode {
public:
    explicit NetworkClient(HSQUIRRELVM v) : NetworkNode(v, true) {}

    // Closes the transport while the object is still whole.
    ~NetworkClient() override { CloseTransport(); }

    std::weak_ptr<NetworkNode> GetWeak() override { return weak_from_this(); }
    void OnReceiveFromChild(std::uint32_t childIndex, const std::uint8_t* data, std::uint32_t size) override
    {
        // A child is known by its slot index, the parent by kParent.
        ReceiveCommon(static_cast<int>(childIndex), data, size);
    }
    void OnReceiveFromParent(const std::uint8_t* data, std::uint32_t size) override
    {
        ReceiveCommon(kParent, data, size);
    }

    int stepCounter = 0;

    static void RegisterScript(Sqrat::Table& table);

protected:
    int& StepCounter() override { return stepCounter; }
};

}  // namespace Orrery
