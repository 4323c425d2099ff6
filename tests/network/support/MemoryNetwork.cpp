/*
 * Implements the in-memory network behind the header's links. Each Link registers itself in links_
 * by port under the network's lock, and its Send hands the bytes to MemoryNetwork::Send. That Send
 * logs every datagram, then lets the route or the knobs decide loss, copies and delay, and queues
 * each surviving copy keyed by (due time, sequence). Pump takes due entries one at a time and
 * delivers them outside the lock, so receivers may send again.
 */
#include "tests/network/support/MemoryNetwork.h"

namespace NetTest {

class MemoryNetwork::Link final : public Host::DatagramLink {
public:
    explicit Link(MemoryNetwork& network) : network_(network) {}
    ~Link() override { Close(); }

    std::uint16_t Open(std::uint16_t port, ReceiveHandler handler) override
    {
        std::lock_guard guard(network_.lock_);
        // Port 0 takes the first free port from nextPort_ upward; asking for a port already held
        // fails with 0 and leaves the link unopened.
        if (port == 0) {
            while (network_.links_.count(network_.nextPort_) != 0) ++network_.nextPort_;
            port = network_.nextPort_++;
        } else if (network_.links_.count(port) != 0) {
            return 0;
        }
        port_ = port;
        handler_ = std::move(handler);
        network_.links_[port] = this;
        return port;
    }
    void RunReceive() override {}
    void StopReceive() override {}
    bool Send(const Host::Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override
    {
        return port_ != 0 && network_.Send(Host::Ipv4Endpoint{Host::kLoopbackAddress, port_}, to, data, size);
    }
    void Close() override
    {
        std::lock_guard guard(network_.lock_);
        // Resetting port_ makes a second Close, such as the destructor's after an explicit one, do
        // nothing.
        if (port_ != 0) {
            network_.links_.erase(port_);
            port_ = 0;
        }
    }
    void Deliver(const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes)
    {
        // A link opened without a handler silently swallows what reaches it.
        if (handler_) handler_(from, bytes.data(), bytes.size());
    }

private:
    MemoryNetwork& network_;
    std::uint16_t port_ = 0;
    ReceiveHandler handler_;
};

MemoryNetwork::MemoryNetwork(Knobs knobs) : knobs_(knobs), random_(knobs.seed) {}

std::shared_ptr<Host::DatagramLink> MemoryNetwork::NewLink()
{
    return std::make_shared<Link>(*this);
}

std::function<std::uint32_t()> MemoryNetwork::Clock()
{
    return [this] { return Now(); };
}

std::uint32_t MemoryNetwork::Now() const
{
    std::lock_guard guard(lock_);
    return now_;
}

void MemoryNetwork::Advance(std::uint32_t milliseconds)
{
    std::lock_guard guard(lock_);
    now_ += milliseconds;
}

void MemoryNetwork::SetKnobs(const Knobs& knobs)
{
    std::lock_guard guard(lock_);
    knobs_ = knobs;
}

void MemoryNetwork::SetRoute(Route route)
{
    std::lock_guard guard(lock_);
    route_ = std::move(route);
}

bool MemoryNetwork::Send(const Host::Ipv4Endpoint& from, const Host::Ipv4Endpoint& to, const std::uint8_t* data,
                         std::size_t size)
{
    std::lock_guard guard(lock_);
    std::vector<std::uint8_t> bytes(data, data + size);
    log_.push_back(Sent{from, to, bytes});
    // The route is consulted only for loopback destinations; any other address skips it and is
    // lost below.
    if (route_ && to.address == Host::kLoopbackAddress) {
        // A nullopt falls through to the knobs; an empty list queues nothing yet still returns
        // true, which is how the route drops.
        if (const std::optional<std::vector<std::uint32_t>> delays = route_(now_, log_.back())) {
            // sequence_ breaks ties between equal due times, so datagrams due together are
            // delivered in the order they were queued.
            for (const std::uint32_t delay : *delays) queue_.emplace(std::make_pair(now_ + delay, sequence_++), Queued{from, to.port, bytes});
            return true;
        }
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // With drop 0.1, a draw below 0.1 loses the datagram; Send still reports success, as a socket
    // would.
    if (to.address != Host::kLoopbackAddress || chance(random_) < knobs_.drop) {
        return true;  // lost on the way
    }
    // Each copy gets its own reorder draw, so duplicates can arrive at different times.
    const int copies = chance(random_) < knobs_.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        std::uint32_t due = now_ + knobs_.delayMs;
        if (chance(random_) < knobs_.reorder) {
            // With delayMs 5 at now 100, a held-back copy is due at 106 to 113 instead of 105.
            due += 1 + random_() % 8;
        }
        queue_.emplace(std::make_pair(due, sequence_++), Queued{from, to.port, bytes});
    }
    return true;
}

void MemoryNetwork::Inject(const Host::Ipv4Endpoint& from, std::uint16_t toPort, std::vector<std::uint8_t> bytes)
{
    std::lock_guard guard(lock_);
    // Injected datagrams bypass the log, the route and the knobs: delivered exactly once, due at
    // the current time.
    queue_.emplace(std::make_pair(now_, sequence_++), Queued{from, toPort, std::move(bytes)});
}

std::size_t MemoryNetwork::Pump(std::size_t limit)
{
    std::size_t delivered = 0;
    while (delivered < limit) {
        Queued item;
        Link* link = nullptr;
        {
            std::lock_guard guard(lock_);
            // The queue is ordered by (due, sequence), so the front is the earliest; the first one
            // not yet due ends the pump.
            if (queue_.empty() || queue_.begin()->first.first > now_) {
                break;
            }
            item = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
            const auto found = links_.find(item.toPort);
            // Datagrams for ports with no open link are discarded and do not count toward
            // delivered or the limit.
            if (found == links_.end()) {
                continue;
            }
            link = found->second;
        }
        // Delivering after the lock is released lets the handler call Send, which locks, without
        // deadlocking.
        link->Deliver(item.from, item.bytes);
        ++delivered;
    }
    return delivered;
}

std::vector<MemoryNetwork::Sent> MemoryNetwork::Log() const
{
    std::lock_guard guard(lock_);
    return log_;
}

void MemoryNetwork::ClearLog()
{
    std::lock_guard guard(lock_);
    log_.clear();
}

std::size_t MemoryNetwork::CountSent(std::uint16_t fromPort, std::uint8_t kind) const
{
    std::lock_guard guard(lock_);
    std::size_t count = 0;
    for (const Sent& sent : log_) {
        // Matches on the first byte only; empty datagrams never count.
        if (sent.from.port == fromPort && !sent.bytes.empty() && sent.bytes[0] == kind) ++count;
    }
    return count;
}

}  // namespace NetTest
