/*
 * Each override turns a transport call into an Event appended under the lock, then wakes waiters.
 * A connect request is always recorded before onRequest runs. Data from a child or the parent is
 * recorded only when no handler is set; a set handler consumes it instead. Tests read copies
 * through Events and Count, or block in WaitFor until enough events of one name have arrived.
 */
#pragma once

#include "network/transport/IUDPReceiveCallback.h"
#include "tests/support/TimingFactor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace NetTest {

// Records every transport callback; any thread may report, the test thread reads and waits.
class RecordingCallback final : public GX4::IUDPReceiveCallback {
public:
    struct Event {
        // The event's name: request, child-gone, from-child, complete, reject, parent-gone or
        // from-parent.
        std::string what;
        // The child index the transport reported; 0 for events about the parent.
        std::uint32_t index = 0;
        std::uint32_t value = 0;
        std::vector<std::uint8_t> data;
    };

    // Runs inside OnConnectRequest, on the reporting thread (to answer the request).
    std::function<void(std::uint32_t index, const std::vector<std::uint8_t>& request)> onRequest;
    std::function<void(const std::vector<std::uint8_t>& data)> onParentData;
    std::function<void(std::uint32_t index, const std::vector<std::uint8_t>& data)> onChildData;
    // Runs inside OnConnectReject, after the event is recorded.
    std::function<void()> onReject;

    void OnConnectRequest(std::uint32_t i, std::uint32_t value, const std::uint8_t* d, std::uint32_t n) override
    {
        // Copied first, because the transport's buffer is only borrowed for the duration of the
        // call.
        const std::vector<std::uint8_t> data(d, d + n);
        Add({"request", i, value, data});
        if (onRequest) onRequest(i, data);
    }
    void OnDisconnectChild(std::uint32_t i) override { Add({"child-gone", i, 0, {}}); }
    void OnReceiveFromChild(std::uint32_t i, const std::uint8_t* d, std::uint32_t n) override
    {
        const std::vector<std::uint8_t> data(d, d + n);
        if (onChildData) {
            onChildData(i, data);
            return;
        }
        Add({"from-child", i, 0, data});
    }
    void OnConnectComplete(std::uint32_t i, std::uint32_t value, const std::uint8_t* d, std::uint32_t n) override
    {
        Add({"complete", i, value, std::vector<std::uint8_t>(d, d + n)});
    }
    void OnConnectReject(std::uint32_t value, const std::uint8_t* d, std::uint32_t n) override
    {
        Add({"reject", 0, value, std::vector<std::uint8_t>(d, d + n)});
        // The reject is recorded before onReject runs, so the hook already sees it in Events.
        if (onReject) onReject();
    }
    void OnDisconnectParent() override { Add({"parent-gone", 0, 0, {}}); }
    void OnReceiveFromParent(const std::uint8_t* d, std::uint32_t n) override
    {
        const std::vector<std::uint8_t> data(d, d + n);
        if (onParentData) {
            onParentData(data);
            return;
        }
        Add({"from-parent", 0, 0, data});
    }

    // Returns a copy, so callers inspect it without holding the lock while reports keep coming.
    std::vector<Event> Events() const
    {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::size_t Count(const std::string& what) const
    {
        std::lock_guard guard(lock_);
        std::size_t n = 0;
        for (const Event& e : events_) n += e.what == what ? 1 : 0;
        return n;
    }
    // Waits until `what` has been reported at least `count` times; false on timeout.
    bool WaitFor(const std::string& what, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const
    {
        std::unique_lock guard(lock_);
        // A limit, not a pace: stretched for sanitizer builds.
        return changed_.wait_for(guard, TestSupport::Scaled(timeout), [&] {
            std::size_t n = 0;
            for (const Event& e : events_) n += e.what == what ? 1 : 0;
            return n >= count;
        });
    }

private:
    void Add(Event event)
    {
        {
            std::lock_guard guard(lock_);
            events_.push_back(std::move(event));
        }
        // Notifying after the lock is released spares woken waiters from blocking straight away on
        // it.
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

}  // namespace NetTest
