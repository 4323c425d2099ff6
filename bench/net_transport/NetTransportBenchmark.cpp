// 10,000 round trips of 64 bytes parent -> child -> parent on 127.0.0.1 through two connected
// transports, against the same round trips through two bare UDP sockets with the same threads
// (one receive thread each, the answer sent from the receive thread). Counters: median and p99
// of both in microseconds and their ratios (targets: median <= 2, p99 <= 3).

#include <benchmark/benchmark.h>

#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 10000;
constexpr std::size_t kPayload = 64;

// Wakes the measuring thread when an answer came back.
class Arrival {
public:
    // The count is raised under the lock and the waiter is notified after the lock is released.
    void Signal()
    {
        {
            std::lock_guard guard(lock_);
            ++count_;
        }
        arrived_.notify_one();
    }
    // False when the answer did not come within a second (lost on loopback: rare).
    bool WaitFor(std::uint64_t count)
    {
        std::unique_lock guard(lock_);
        // The count is cumulative and checked by predicate, so an answer that arrives before the
        // wait begins is still seen.
        return arrived_.wait_for(guard, std::chrono::seconds(1), [&] { return count_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::uint64_t count_ = 0;
};

struct Percentiles {
    double median;
    double p99;
};

Percentiles Measure(const std::function<void()>& send, Arrival& arrival)
{
    std::vector<double> micros;
    micros.reserve(kRoundTrips);
    for (int i = 0; i < kRoundTrips; ++i) {
        const auto start = Clock::now();
        send();
        // On a timeout, measuring stops and the percentiles come from the round trips completed so
        // far.
        if (!arrival.WaitFor(static_cast<std::uint64_t>(i) + 1)) {
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (micros.empty()) return {0, 0};
    // With 10,000 samples these are indices 5,000 and 9,900 of the sorted times.
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

Percentiles BareSockets()
{
    Host::UdpSocket origin, echo;
    Arrival arrival;
    std::uint16_t echoPort = 0;
    const std::uint16_t originPort =
        origin.Open(0, [&](const Host::Ipv4Endpoint&, const std::uint8_t*, std::size_t) { arrival.Signal(); });
    echoPort = echo.Open(0, [&](const Host::Ipv4Endpoint& from, const std::uint8_t* data, std::size_t size) {
        // The answer goes back to the sender from the echo socket's own receive thread.
        echo.Send(from, data, size);
    });
    std::thread originThread([&] { origin.RunReceive(); });
    std::thread echoThread([&] { echo.RunReceive(); });
    std::vector<std::uint8_t> payload(kPayload, 1);
    const Percentiles result =
        Measure([&] { origin.Send({Host::kLoopbackAddress, echoPort}, payload.data(), payload.size()); }, arrival);
    (void)originPort;
    origin.StopReceive();
    echo.StopReceive();
    originThread.join();
    echoThread.join();
    return result;
}

// One class serves both ends. The parent side signals an arrival for each datagram from the child,
// and the child side sends every datagram from its parent straight back.
class Echo final : public GX4::IUDPReceiveCallback {
public:
    GX4::UDP* udp = nullptr;
    Arrival* arrival = nullptr;
    std::atomic<bool> joined{false};
    void OnConnectRequest(std::uint32_t i, std::uint32_t, const std::uint8_t*, std::uint32_t) override
    {
        udp->AcceptChild(i, 0, nullptr, 0);
    }
    void OnDisconnectChild(std::uint32_t) override {}
    void OnReceiveFromChild(std::uint32_t, const std::uint8_t*, std::uint32_t) override { arrival->Signal(); }
    void OnConnectComplete(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t) override { joined = true; }
    void OnConnectReject(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    void OnDisconnectParent() override {}
    void OnReceiveFromParent(const std::uint8_t* data, std::uint32_t size) override { udp->SendToParent(data, size); }
};

Percentiles Transports()
{
    Arrival arrival;
    GX4::UDP parent, child;
    Echo parentSide, childSide;
    parentSide.udp = &parent;
    parentSide.arrival = &arrival;
    childSide.udp = &child;
    parent.SetReceiveCallback(&parentSide);
    child.SetReceiveCallback(&childSide);
    if (!parent.Open(1, 0, nullptr) || !child.Open(0, 0, nullptr) ||
        !child.Connect("127.0.0.1", parent.OwnEndpoint().Port(), nullptr, 0)) {
        // A failed setup reports zeros, which makes both ratios 0.
        return {0, 0};
    }
    // Waits up to 500 × 10 ms, about 5 seconds, for the child to report the connection; measuring
    // starts regardless.
    for (int i = 0; i < 500 && !childSide.joined; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::uint8_t> payload(kPayload, 1);
    // Parent to child slot 0, echoed back by the child, then signalled by the parent's callback.
    return Measure([&] { parent.SendToChild(0, payload.data(), kPayload); }, arrival);
}

void RoundTrips(benchmark::State& state)
{
    for (auto _ : state) {
        // Both runs happen one after the other, so they never compete for the CPU.
        const Percentiles bare = BareSockets();
        const Percentiles ours = Transports();
        state.counters["bare_median_us"] = bare.median;
        state.counters["bare_p99_us"] = bare.p99;
        state.counters["median_us"] = ours.median;
        state.counters["p99_us"] = ours.p99;
        state.counters["median_ratio"] = bare.median > 0 ? ours.median / bare.median : 0;
        state.counters["p99_ratio"] = bare.p99 > 0 ? ours.p99 / bare.p99 : 0;
    }
}

BENCHMARK(RoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
