#pragma once

#include <cstdint>

namespace GX4 {

// What a transport reports to its node. Calls come on the transport's receive, probe or session
// thread with no transport lock held; data pointers are valid only during the call.
class IUDPReceiveCallback {
public:
    virtual void OnConnectRequest(std::uint32_t childIndex, std::uint32_t value, const std::uint8_t* data,
                                  std::uint32_t size) = 0;
    virtual void OnDisconnectChild(std::uint32_t childIndex) = 0;
    virtual void OnReceiveFromChild(std::uint32_t childIndex, const std::uint8_t* data, std::uint32_t size) = 0;
    virtual void OnConnectComplete(std::uint32_t ownIndex, std::uint32_t value, const std::uint8_t* data,
                                   std::uint32_t size) = 0;
    virtual void OnConnectReject(std::uint32_t value, const std::uint8_t* data, std::uint32_t size) = 0;
    virtual void OnDisconnectParent() = 0;
    virtual void OnReceiveFromParent(const std::uint8_t* data, std::uint32_t size) = 0;

protected:
    ~IUDPReceiveCallback() = default;
};

}  // namespace GX4
