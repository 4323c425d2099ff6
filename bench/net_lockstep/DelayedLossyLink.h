/*
 * Wraps another datagram link so that each Send either drops the datagram at a seeded random rate
 * or queues a copy stamped with now plus the delay. A sender thread, started in the constructor,
 * forwards each queued copy to the inner link once it is due. Opening, receiving and closing pass
 * straight through. Send and the sender thread share the queue, the random engine and the stop
 * flag under one mutex. The destructor sets the flag and joins the thread, so copies still queued
 * at that point are never sent.
 */
#pragma once

#include "host/udp/DatagramLink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// A real socket link whose sends wait a fixed one-way delay on a sender thread and of which a
// seeded share is lost; counts what it sends. Any thread may send.
class DelayedLossyLink final : public Host::DatagramLink {
public:
    DelayedLossyLink(std::shared_ptr<Host::DatagramLink> inner, std::chrono::milliseconds delay, double drop,
                     std::uint32_t seed)
        : inner_(std::move(inner)), delay_(delay), drop_(drop), random_(seed), sender_([this] { SendLoop(); })
    {
    }
    ~DelayedLossyLink() override
    {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        sender_.join();
    }

    std::uint64_t Sent() const { return sent_; }

    std::uint16_t Open(std::uint16_t port, ReceiveHandler handler) override { return inner_->Open(port, std::move(handler)); }
    void RunReceive() override { inner_->RunReceive(); }
    void StopReceive() override { inner_->StopReceive(); }
    void Close() override { inner_->Close(); }
    bool Send(const Host::Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override
    {
        // Counted before the drop draw, so Sent() includes lost datagrams; the counter is atomic
        // because it is bumped outside the lock.
        ++sent_;
        std::lock_guard guard(lock_);
        if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) < drop_) return true;
        queue_.emplace(std::chrono::steady_clock::now() + delay_, Item{to, std::vector<std::uint8_t>(data, data + size)});
        wake_.notify_one();
        return true;
    }

private:
    struct Item {
        Host::Ipv4Endpoint to;
        std::vector<std::uint8_t> bytes;
    };

    void SendLoop()
    {
        std::unique_lock guard(lock_);
        while (!stopping_) {
            if (queue_.empty()) {
                wake_.wait(guard);
                continue;
            }
            // The multimap is ordered by due time, so begin() is always the earliest copy; equal
            // times keep their insertion order.
            const auto due = queue_.begin()->first;
            if (std::chrono::steady_clock::now() < due) {
                wake_.wait_until(guard, due);
                continue;
            }
            Item item = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            // The lock is released around the inner send so that Send callers are not blocked by
            // the socket.
            guard.unlock();
            inner_->Send(item.to, item.bytes.data(), item.bytes.size());
            guard.lock();
        }
    }

    std::shared_ptr<Host::DatagramLink> inner_;
    std::chrono::milliseconds delay_;
    double drop_;
    std::atomic<std::uint64_t> sent_{0};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::mt19937 random_;
    std::multimap<std::chrono::steady_clock::time_point, Item> queue_;
    // Declared last, so the thread that the constructor starts runs only after every other member
    // has been initialised.
    std::thread sender_;
};
