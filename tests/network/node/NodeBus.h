#pragma once

#include "network/transport/IUDP.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace NetTest {

// Transports of several nodes in one process at the level the nodes see: a tree of links set
// up by the test (no join handshake), messages held for whole ticks, seeded loss and
// duplicates. Deliver runs on the test's thread, which stands in for every receive thread.
class NodeBus {
public:
    struct Knobs {
        double drop = 0;
        double duplicate = 0;
        std::uint32_t delayTicks = 0;
        std::uint32_t delayMs = 0;  // what GetParentDelay, GetChildDelay and the round trips shown report
        std::uint32_t seed = 1;
    };

    class Port final : public GX4::IUDP {
    public:
        Port(NodeBus& bus, std::uint32_t childSlots) : bus_(bus), children_(childSlots, nullptr) {}

        bool Open(std::uint32_t, std::uint16_t, const char*) override { return true; }
        void Close() override { callback_ = nullptr; }
        bool Connect(const char*, std::uint16_t, const void*, std::uint16_t) override { return true; }
        void Reconnect() override {}
        void DisconnectParent() override {}
        std::uint32_t IsParentDisconnected() override { return parent_ ? 0 : 1; }
        void SendToParent(const void* d, std::uint32_t n) override
        {
            if (parent_) bus_.Queue(parent_, static_cast<int>(ownIndex_), d, n);
        }
        void AcceptChild(std::uint32_t, std::uint32_t, const void*, std::int32_t) override {}
        void RejectChild(std::uint32_t, std::uint32_t, const void*, std::int32_t) override {}
        void DisconnectChild(std::uint32_t i, bool) override
        {
            if (i < children_.size()) children_[i] = nullptr;
        }
        void SendToChild(std::uint32_t i, const void* d, std::uint32_t n) override
        {
            if (i < children_.size() && children_[i] && n < 1280) bus_.Queue(children_[i], -1, d, n);
        }
        void SendToAllChildren(const void* d, std::uint32_t n) override
        {
            for (std::uint32_t i = 0; i < children_.size(); ++i) SendToChild(i, d, n);
        }
        std::uint32_t GetChildState(std::uint32_t i) override { return i < children_.size() && children_[i] ? 0 : 1; }
        std::uint32_t GetParentDelay() override { return bus_.knobs_.delayMs; }
        std::uint32_t GetChildDelay(std::uint32_t) override { return bus_.knobs_.delayMs; }
        std::optional<std::uint32_t> ParentRoundTripShown() override { return bus_.knobs_.delayMs; }
        std::optional<std::uint32_t> ChildRoundTripShown(std::uint32_t) override { return bus_.knobs_.delayMs; }
        void SetReceiveCallback(GX4::IUDPReceiveCallback* callback) override { callback_ = callback; }

    private:
        friend class NodeBus;
        NodeBus& bus_;
        Port* parent_ = nullptr;
        std::uint32_t ownIndex_ = 0;
        std::vector<Port*> children_;
        GX4::IUDPReceiveCallback* callback_ = nullptr;
    };

    NodeBus() : NodeBus(Knobs()) {}
    explicit NodeBus(Knobs knobs) : knobs_(knobs), random_(knobs.seed) {}

    std::shared_ptr<Port> NewPort(std::uint32_t childSlots) { return std::make_shared<Port>(*this, childSlots); }
    // The child takes slot index of the parent.
    void Link(Port& parent, std::uint32_t index, Port& child)
    {
        parent.children_.at(index) = &child;
        child.parent_ = &parent;
        child.ownIndex_ = index;
    }
    // Ends a child's link on both sides.
    void Unlink(Port& parent, std::uint32_t index)
    {
        if (Port* child = parent.children_.at(index)) child->parent_ = nullptr;
        parent.children_[index] = nullptr;
    }
    // Hands over every message due by this tick, then moves on one tick.
    void Deliver()
    {
        std::deque<Queued> due;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->dueTick <= tick_) {
                due.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        for (const Queued& q : due) {
            if (!q.to->callback_) continue;
            if (q.fromChild >= 0) {
                q.to->callback_->OnReceiveFromChild(static_cast<std::uint32_t>(q.fromChild), q.bytes.data(),
                                                    static_cast<std::uint32_t>(q.bytes.size()));
            } else {
                q.to->callback_->OnReceiveFromParent(q.bytes.data(), static_cast<std::uint32_t>(q.bytes.size()));
            }
        }
        ++tick_;
    }
    std::size_t Sent() const { return sent_; }
    // A millisecond clock that moves on a tick's worth with every Deliver, for the nodes on the
    // bus (SetWindowClock): they see the time their ticks stand for, however fast the test runs.
    std::function<std::uint32_t()> Clock() const
    {
        return [this] { return static_cast<std::uint32_t>(1000 + tick_ * 1000 / 60); };
    }

private:
    struct Queued {
        Port* to;
        int fromChild;  // -1 from the parent
        std::vector<std::uint8_t> bytes;
        std::uint64_t dueTick;
    };

    void Queue(Port* to, int fromChild, const void* d, std::uint32_t n)
    {
        ++sent_;
        std::uniform_real_distribution<double> chance(0, 1);
        if (chance(random_) < knobs_.drop) return;
        const auto* b = static_cast<const std::uint8_t*>(d);
        const int copies = chance(random_) < knobs_.duplicate ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            queue_.push_back({to, fromChild, std::vector<std::uint8_t>(b, b + n), tick_ + knobs_.delayTicks + c});
        }
    }

    Knobs knobs_;
    std::mt19937 random_;
    std::deque<Queued> queue_;
    std::uint64_t tick_ = 0;
    std::size_t sent_ = 0;
};

}  // namespace NetTest
