#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Host {

// An IPv4 address and port, both in host byte order.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};

constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

// What a datagram transport sends through and hears from: a UDP socket, or in tests a link
// that adds loss and delay or never touches the network. The transport owns one link.
// Threads: Open and Close on the owner's thread; RunReceive on the one receive thread, which
// runs the handler; Send on any thread (sends are serialised inside).
class DatagramLink {
public:
    using ReceiveHandler =
        std::function<void(const Ipv4Endpoint& from, const std::uint8_t* data, std::size_t size)>;

    virtual ~DatagramLink() = default;
    // Binds to the wildcard address and port (0: the system chooses). Returns the bound port,
    // or 0 when the link cannot be opened. The handler hears every datagram RunReceive takes.
    virtual std::uint16_t Open(std::uint16_t port, ReceiveHandler handler) = 0;
    // Receives until StopReceive; returns at once when StopReceive came first.
    virtual void RunReceive() = 0;
    virtual void StopReceive() = 0;
    // One datagram; false when the system refused it.
    virtual bool Send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) = 0;
    virtual void Close() = 0;
};

}  // namespace Host
