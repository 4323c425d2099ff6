#include "host/udp/DatagramLink.h"
#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

using GX4::UDP;
using namespace std::chrono_literals;

// A link whose system refuses every datagram: each pass of a join loop gives up at once and
// calls back with a rejection on the loop's own thread.
class RefusingLink final : public Host::DatagramLink {
public:
    std::uint16_t Open(std::uint16_t, ReceiveHandler) override { return 40000; }
    void RunReceive() override
    {
        std::unique_lock lock(lock_);
        stopped_.wait(lock, [&] { return stop_; });
    }
    void StopReceive() override
    {
        {
            std::lock_guard lock(lock_);
            stop_ = true;
        }
        stopped_.notify_all();
    }
    bool Send(const Host::Ipv4Endpoint&, const std::uint8_t*, std::size_t) override { return false; }
    void Close() override {}

private:
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

// Counts the threads that called back and, slowly, the ones that have fully ended: a thread the
// transport left running past its destruction shows as called but not yet ended.
std::atomic<int> callingThreads{0};
std::atomic<int> endedThreads{0};

struct ThreadExitCounter {
    bool counted = false;
    ~ThreadExitCounter()
    {
        if (!counted) return;
        std::this_thread::sleep_for(2ms);
        ++endedThreads;
    }
};

void CountThisThread()
{
    thread_local ThreadExitCounter counter;
    if (!counter.counted) {
        counter.counted = true;
        ++callingThreads;
    }
}

// The join loop's own callback restarts, re-targets or drops the join while the owner's thread
// does the same and finally destroys the transport: every loop thread must have been joined by
// then (none detached), and no callback may run afterwards.
TEST(TransportSessionStressTest, JoinLoopsRestartedFromTheirOwnCallbackEndBeforeTheTransport)
{
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        callingThreads = 0;
        endedThreads = 0;
        NetTest::RecordingCallback callback;
        std::atomic<int> inCallback{0};
        std::atomic<int> callbacks{0};
        UDP::Options options;
        options.link = std::make_shared<RefusingLink>();
        options.timing.joinPauseMs = 1;
        auto udp = std::make_unique<UDP>(options);
        UDP* self = udp.get();
        callback.onReject = [&, self] {
            ++inCallback;
            CountThisThread();
            const int n = ++callbacks;
            switch (n % 4) {
            case 0: self->DisconnectParent(); break;
            case 1: self->Connect("127.0.0.1", 9, "again", 5); break;
            default: self->Reconnect(); break;
            }
            // The callback goes on using the transport after its own loop was replaced.
            self->GetParentDelay();
            --inCallback;
        };
        udp->SetReceiveCallback(&callback);
        ASSERT_TRUE(udp->Open(0, 0, nullptr));
        ASSERT_TRUE(udp->Connect("127.0.0.1", 9, "hello", 5));
        const int ownerSteps = static_cast<int>(random() % 12);
        for (int step = 0; step < ownerSteps; ++step) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 600));
            switch (random() % 3) {
            case 0: udp->Reconnect(); break;
            case 1: udp->DisconnectParent(); break;
            default: udp->Connect(nullptr, 0, nullptr, 0xFFFF); break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        udp.reset();
        EXPECT_EQ(inCallback, 0);
        EXPECT_EQ(endedThreads, callingThreads);
        const int afterDestruction = callbacks;
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(callbacks, afterDestruction);
    }
}

}  // namespace
