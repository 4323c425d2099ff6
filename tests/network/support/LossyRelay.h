#pragma once

#include "host/udp/DatagramLink.h"
#include "host/udp/UdpSocket.h"

#include <chrono>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace NetTest {

// A relay on 127.0.0.1 between one joining node and its parent, as a bad network would carry
// them: it loses a share of the datagrams, delays each by a random time (so they overtake each
// other), sends a share twice and holds a share back a fixed time (so a link may end and begin
// again before they come). It can also go silent both ways (both ends time the link out) or one
// way, lose every datagram of one kind (its first byte) or every one a test picks, hold one kind
// late, count what it carries of each kind and alter what it carries. The joining node connects to Port(); the relay forwards to
// the parent from a socket of its own and back to the last address the joining node used.
// Threads: construct and destroy on the test's thread; the relay runs three of its own.
class LossyRelay {
public:
    struct Weather {
        double loss = 0;
        double duplicate = 0;
        std::uint32_t maxDelayMs = 0;
        double hold = 0;
        std::uint32_t holdMs = 0;
        // A share of the datagrams is delivered once more, late by a random time in the range.
        double lateCopy = 0;
        std::uint32_t lateCopyMinMs = 0;
        std::uint32_t lateCopyMaxMs = 0;
    };

    LossyRelay(std::uint16_t parentPort, Weather weather, std::uint32_t seed)
        : parent_{Host::kLoopbackAddress, parentPort}, weather_(weather), random_(seed)
    {
        port_ = front_->Open(0, [this](const Host::Ipv4Endpoint& from, const std::uint8_t* d, std::size_t n) {
            {
                std::lock_guard guard(lock_);
                child_ = from;
            }
            Carry(*back_, parent_, d, n);
        });
        back_->Open(0, [this](const Host::Ipv4Endpoint&, const std::uint8_t* d, std::size_t n) {
            std::optional<Host::Ipv4Endpoint> to;
            {
                std::lock_guard guard(lock_);
                to = child_;
            }
            if (to) Carry(*front_, *to, d, n);
        });
        frontThread_ = std::thread([this] { front_->RunReceive(); });
        backThread_ = std::thread([this] { back_->RunReceive(); });
        postman_ = std::thread([this] { Deliver(); });
    }
    ~LossyRelay()
    {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        postman_.join();
        front_->StopReceive();
        back_->StopReceive();
        frontThread_.join();
        backThread_.join();
        front_->Close();
        back_->Close();
    }
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    std::uint16_t Port() const { return port_; }
    // The share of datagrams lost from then on, each way.
    void SetLoss(double loss)
    {
        std::lock_guard guard(lock_);
        weather_.loss = loss;
    }
    // The share of datagrams held and how long, each way, from then on (a path that slows).
    void SetHold(double hold, std::uint32_t holdMs)
    {
        std::lock_guard guard(lock_);
        weather_.hold = hold;
        weather_.holdMs = holdMs;
    }
    // While cut, everything the parent sends toward the joining node is lost.
    void CutTowardChild(bool cut)
    {
        std::lock_guard guard(lock_);
        cutTowardChild_ = cut;
    }
    // While cut, everything the joining node sends toward the parent is lost.
    void CutTowardParent(bool cut)
    {
        std::lock_guard guard(lock_);
        cutTowardParent_ = cut;
    }
    // Every datagram taken in from then on goes through `alter` (which may change its bytes) before
    // it is carried; `towardParent` says which way it goes. Null: none.
    void Alter(std::function<void(bool towardParent, std::vector<std::uint8_t>& bytes)> alter)
    {
        std::lock_guard guard(lock_);
        alter_ = std::move(alter);
    }
    // Datagrams of a kind (their first byte) given on so far toward the parent.
    std::uint64_t CarriedTowardParent(std::uint8_t kind) const
    {
        std::lock_guard guard(lock_);
        return carriedTowardParent_[kind];
    }
    // While silent, everything is lost both ways.
    void Silence(bool silent)
    {
        std::lock_guard guard(lock_);
        silent_ = silent;
    }
    // Every datagram whose first byte is `kind` is lost, both ways; -1: none.
    void DropKind(int kind)
    {
        std::lock_guard guard(lock_);
        droppedKind_ = kind;
    }
    // Every datagram `lose` picks (it is told which way the datagram goes) is lost from then on,
    // as a peer that never sent it; null: none. Runs on the relay's threads under its lock.
    void LoseWhen(std::function<bool(bool towardParent, const std::vector<std::uint8_t>& bytes)> lose)
    {
        std::lock_guard guard(lock_);
        lose_ = std::move(lose);
    }
    // Every datagram whose first byte is `kind` is held `ms` instead of what the weather says, both
    // ways, as a peer that sends it that late; -1: none.
    void HoldKind(int kind, std::uint32_t ms)
    {
        std::lock_guard guard(lock_);
        heldLateKind_ = kind;
        heldLateMs_ = ms;
    }
    // Data datagrams (what the nodes send each other, not the transport's own) given on so far,
    // either way (copies and held ones counted when sent).
    std::uint64_t CarriedData() const
    {
        std::lock_guard guard(lock_);
        return carriedData_;
    }
    std::uint64_t Lost() const
    {
        std::lock_guard guard(lock_);
        return lost_;
    }
    std::uint64_t Doubled() const
    {
        std::lock_guard guard(lock_);
        return doubled_;
    }
    // While holding, whatever passes is kept back until Release sends it on.
    void Hold(bool holding)
    {
        std::lock_guard guard(lock_);
        holding_ = holding;
    }
    void Release()
    {
        {
            std::lock_guard guard(lock_);
            for (Parcel& parcel : kept_) queue_.emplace(Clock::now(), std::move(parcel));
            kept_.clear();
        }
        wake_.notify_all();
    }
    // While copying, whatever passes toward the parent goes on as usual, and a copy of it is also
    // kept until Release sends it on (late copies of what the parent took).
    void CopyTowardParent(bool copying)
    {
        std::lock_guard guard(lock_);
        copying_ = copying;
    }
    // Datagrams of a kind (their first byte) going toward the parent are kept until Release
    // instead (copies that come late of what the parent never took); -1: none.
    void HoldKindTowardParent(int kind)
    {
        std::lock_guard guard(lock_);
        heldKind_ = kind;
    }
    std::uint64_t Held() const
    {
        std::lock_guard guard(lock_);
        return held_;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Parcel {
        Host::DatagramLink* link;
        Host::Ipv4Endpoint to;
        std::vector<std::uint8_t> bytes;
    };

    void Carry(Host::DatagramLink& link, const Host::Ipv4Endpoint& to, const std::uint8_t* d, std::size_t n)
    {
        std::lock_guard guard(lock_);
        std::uniform_real_distribution<double> share(0.0, 1.0);
        const bool towardParent = &link == back_.get();
        if (share(random_) < weather_.loss || (cutTowardChild_ && !towardParent) || (cutTowardParent_ && towardParent) ||
            silent_ || (n > 0 && d[0] == droppedKind_)) {
            ++lost_;
            return;
        }
        std::vector<std::uint8_t> bytes(d, d + n);
        if (lose_ && lose_(towardParent, bytes)) {
            ++lost_;
            return;
        }
        if (alter_) alter_(towardParent, bytes);
        const int copies = share(random_) < weather_.duplicate ? 2 : 1;
        doubled_ += copies - 1;
        for (int c = 0; c < copies; ++c) {
            auto delay = std::chrono::milliseconds(
                std::uniform_int_distribution<std::uint32_t>(0, weather_.maxDelayMs)(random_));
            // Drawn only when asked for, so that weathers without it keep their sequence of draws.
            if (weather_.hold > 0 && share(random_) < weather_.hold) {
                delay = std::chrono::milliseconds(weather_.holdMs);
                ++held_;
            }
            if (n > 0 && d[0] == heldLateKind_) delay = std::chrono::milliseconds(heldLateMs_);
            if (holding_ || (towardParent && n > 0 && d[0] == heldKind_)) {
                kept_.push_back(Parcel{&link, to, bytes});
                ++held_;
                continue;
            }
            if (copying_ && towardParent) {
                kept_.push_back(Parcel{&link, to, bytes});
                ++held_;
            }
            queue_.emplace(Clock::now() + delay, Parcel{&link, to, bytes});
        }
        // Drawn only when asked for, as above.
        if (weather_.lateCopy > 0 && share(random_) < weather_.lateCopy) {
            const auto late = std::chrono::milliseconds(
                std::uniform_int_distribution<std::uint32_t>(weather_.lateCopyMinMs, weather_.lateCopyMaxMs)(random_));
            ++doubled_;
            queue_.emplace(Clock::now() + late, Parcel{&link, to, bytes});
        }
        wake_.notify_all();
    }
    void Deliver()
    {
        std::unique_lock guard(lock_);
        while (!stop_) {
            if (queue_.empty()) {
                wake_.wait(guard);
                continue;
            }
            const auto due = queue_.begin()->first;
            if (Clock::now() < due) {
                wake_.wait_until(guard, due);
                continue;
            }
            Parcel parcel = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            guard.unlock();
            parcel.link->Send(parcel.to, parcel.bytes.data(), parcel.bytes.size());
            guard.lock();
            if (const std::uint8_t kind = parcel.bytes.empty() ? 0 : parcel.bytes[0];
                kind == 14 || kind == 17) {
                ++carriedData_;
            }
            if (!parcel.bytes.empty() && parcel.link == back_.get()) ++carriedTowardParent_[parcel.bytes[0]];
        }
    }

    std::shared_ptr<Host::DatagramLink> front_ = std::make_shared<Host::UdpSocket>();
    std::shared_ptr<Host::DatagramLink> back_ = std::make_shared<Host::UdpSocket>();
    const Host::Ipv4Endpoint parent_;
    Weather weather_;  // guarded by lock_
    std::uint16_t port_ = 0;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::mt19937 random_;
    std::optional<Host::Ipv4Endpoint> child_;
    std::multimap<Clock::time_point, Parcel> queue_;
    std::uint64_t lost_ = 0;
    std::uint64_t doubled_ = 0;
    std::uint64_t held_ = 0;
    bool holding_ = false;
    bool copying_ = false;
    int heldKind_ = -1;
    std::vector<Parcel> kept_;
    bool stop_ = false;
    bool cutTowardChild_ = false;
    bool cutTowardParent_ = false;
    std::function<void(bool, std::vector<std::uint8_t>&)> alter_;
    std::function<bool(bool, const std::vector<std::uint8_t>&)> lose_;
    int heldLateKind_ = -1;
    std::uint32_t heldLateMs_ = 0;
    std::array<std::uint64_t, 256> carriedTowardParent_{};
    bool silent_ = false;
    int droppedKind_ = -1;
    std::uint64_t carriedData_ = 0;

    std::thread frontThread_;
    std::thread backThread_;
    std::thread postman_;
};

}  // namespace NetTest
