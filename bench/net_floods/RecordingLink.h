#pragma once

#include "host/udp/DatagramLink.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A real socket link that keeps the last datagram of one kind its transport sent and where it
// went, so a flooder can send it again from the same socket. Any thread may send.
class RecordingLink final : public Host::DatagramLink {
public:
    struct Kept {
        Host::Ipv4Endpoint to;
        std::vector<std::uint8_t> bytes;
    };

    RecordingLink(std::shared_ptr<Host::DatagramLink> inner, std::uint8_t kind) : inner_(std::move(inner)), kind_(kind) {}

    std::optional<Kept> Last() const
    {
        std::lock_guard guard(lock_);
        return last_;
    }

    std::uint16_t Open(std::uint16_t port, ReceiveHandler handler) override { return inner_->Open(port, std::move(handler)); }
    void RunReceive() override { inner_->RunReceive(); }
    void StopReceive() override { inner_->StopReceive(); }
    void Close() override { inner_->Close(); }
    bool Send(const Host::Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override
    {
        if (size > 0 && data[0] == kind_) {
            std::lock_guard guard(lock_);
            last_ = Kept{to, std::vector<std::uint8_t>(data, data + size)};
        }
        return inner_->Send(to, data, size);
    }

private:
    std::shared_ptr<Host::DatagramLink> inner_;
    std::uint8_t kind_;
    mutable std::mutex lock_;
    std::optional<Kept> last_;
};
