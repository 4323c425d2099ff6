#pragma once

#include "host/udp/UdpSocket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace NetTest {

// A peer written straight on a socket of 127.0.0.1, speaking the wire format as the test makes
// it (honest, hostile or silent): `heard` runs on the peer's receive thread for every datagram and
// may send. Threads: construct and destroy on the test's thread; Send from any thread.
class RawPeer {
public:
    using Heard = std::function<void(RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes)>;

    explicit RawPeer(Heard heard) : heard_(std::move(heard))
    {
        port_ = socket_->Open(0, [this](const Host::Ipv4Endpoint& from, const std::uint8_t* d, std::size_t n) {
            heard_(*this, from, std::vector<std::uint8_t>(d, d + n));
        });
        thread_ = std::thread([this] { socket_->RunReceive(); });
    }
    ~RawPeer()
    {
        socket_->StopReceive();
        thread_.join();
        socket_->Close();
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    void Send(const Host::Ipv4Endpoint& to, const std::vector<std::uint8_t>& bytes)
    {
        socket_->Send(to, bytes.data(), bytes.size());
    }
    // Milliseconds of a clock of the peer's own, for the times its probes carry.
    static std::uint32_t ClockMs()
    {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }

private:
    Heard heard_;
    std::shared_ptr<Host::UdpSocket> socket_ = std::make_shared<Host::UdpSocket>();
    std::uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace NetTest
