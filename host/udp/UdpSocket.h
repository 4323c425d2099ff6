#pragma once

#include "host/udp/DatagramLink.h"

#include <memory>
#include <mutex>
#include <optional>

namespace Host {

// The system's IPv4 UDP socket behind DatagramLink. Receives complete on the thread running
// RunReceive; sends are synchronous and serialised by one lock, since the socket object may not
// be used from two threads at once for the same direction.
class UdpSocket final : public DatagramLink {
public:
    // Largest datagram taken whole; longer ones arrive cut to this size.
    static constexpr std::size_t kReceiveBytes = 65537;

    UdpSocket();
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    std::uint16_t Open(std::uint16_t port, ReceiveHandler handler) override;
    void RunReceive() override;
    void StopReceive() override;
    bool Send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override;
    void Close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Resolves a host name or dotted address for IPv4 UDP; the first address found, or nothing.
std::optional<Ipv4Endpoint> ResolveUdp4(const char* host, std::uint16_t port);

}  // namespace Host
