#pragma once

#include "host/udp/DatagramLink.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace NetTest {

// Datagram links that never touch the system: every link has a port on 127.0.0.1; sent
// datagrams wait in one queue until the test advances the manual clock and pumps them to their
// receivers on the test's own thread. Seeded loss, duplicates, reordering and delay.
class MemoryNetwork {
public:
    struct Knobs {
        double drop = 0;
        double duplicate = 0;
        double reorder = 0;  // share of datagrams held back 1-8 ms longer
        std::uint32_t delayMs = 0;
        std::uint32_t seed = 1;
    };
    struct Sent {
        Host::Ipv4Endpoint from;
        Host::Ipv4Endpoint to;
        std::vector<std::uint8_t> bytes;
    };

    MemoryNetwork() : MemoryNetwork(Knobs{}) {}
    explicit MemoryNetwork(Knobs knobs);

    std::shared_ptr<Host::DatagramLink> NewLink();
    std::function<std::uint32_t()> Clock();
    std::uint32_t Now() const;
    void Advance(std::uint32_t milliseconds);
    // Delivers every datagram due by now (also those sent while delivering); returns how many.
    std::size_t Pump(std::size_t limit = 1000000);
    // A datagram from anywhere, e.g. a stranger, to the link on that port; due at once.
    void Inject(const Host::Ipv4Endpoint& from, std::uint16_t toPort, std::vector<std::uint8_t> bytes);

    std::vector<Sent> Log() const;
    void ClearLog();
    std::size_t CountSent(std::uint16_t fromPort, std::uint8_t kind) const;
    void SetKnobs(const Knobs& knobs);
    // Decides each datagram's way before the knobs do: none lets the knobs decide; otherwise the
    // datagram is lost (an empty list) or delivered once after each delay listed (copies). Called
    // under the network's lock: it must not call back into the network. Null: none.
    using Route = std::function<std::optional<std::vector<std::uint32_t>>(std::uint32_t now, const Sent&)>;
    void SetRoute(Route route);

private:
    class Link;
    friend class Link;
    struct Queued {
        Host::Ipv4Endpoint from;
        std::uint16_t toPort;
        std::vector<std::uint8_t> bytes;
    };
    bool Send(const Host::Ipv4Endpoint& from, const Host::Ipv4Endpoint& to, const std::uint8_t* data,
              std::size_t size);

    mutable std::mutex lock_;
    Knobs knobs_;
    Route route_;
    std::mt19937 random_;
    std::uint32_t now_ = 1;
    std::uint64_t sequence_ = 0;
    std::uint16_t nextPort_ = 20000;
    std::map<std::uint16_t, Link*> links_;
    std::multimap<std::pair<std::uint32_t, std::uint64_t>, Queued> queue_;
    std::vector<Sent> log_;
};

}  // namespace NetTest
