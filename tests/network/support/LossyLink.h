#pragma once

#include "host/udp/DatagramLink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

namespace NetTest {

// Wraps a real link and drops a seeded share of its sends, or all of them while muted, or every
// one of a kind (its first byte), or sends each several times; the
// transport takes it as its link, so loopback tests and benchmarks can lose datagrams.
// Any thread may send; the knobs may change at any time.
class LossyLink final : public Host::DatagramLink {
public:
    explicit LossyLink(std::shared_ptr<Host::DatagramLink> inner, double drop = 0, std::uint32_t seed = 1)
        : inner_(std::move(inner)), drop_(drop), random_(seed)
    {
    }

    void SetMuted(bool muted) { muted_ = muted; }
    void SetDrop(double drop) { drop_ = drop; }
    void SetCopies(int copies) { copies_ = copies; }
    // -1: no kind is dropped.
    void SetDroppedKind(int kind) { droppedKind_ = kind; }
    std::uint64_t Dropped() const { return dropped_; }

    std::uint16_t Open(std::uint16_t port, ReceiveHandler handler) override { return inner_->Open(port, std::move(handler)); }
    void RunReceive() override { inner_->RunReceive(); }
    void StopReceive() override { inner_->StopReceive(); }
    void Close() override { inner_->Close(); }
    bool Send(const Host::Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override
    {
        bool lose = muted_ || (size > 0 && data[0] == droppedKind_);
        if (!lose && drop_ > 0) {
            std::lock_guard guard(lock_);
            lose = std::uniform_real_distribution<double>(0.0, 1.0)(random_) < drop_;
        }
        if (lose) {
            ++dropped_;
            return true;
        }
        bool sent = inner_->Send(to, data, size);
        for (int c = 1; c < copies_; ++c) sent = inner_->Send(to, data, size) && sent;
        return sent;
    }

private:
    std::shared_ptr<Host::DatagramLink> inner_;
    std::atomic<bool> muted_{false};
    std::atomic<double> drop_;
    std::atomic<int> copies_{1};
    std::atomic<int> droppedKind_{-1};
    std::atomic<std::uint64_t> dropped_{0};
    std::mutex lock_;
    std::mt19937 random_;
};

}  // namespace NetTest
