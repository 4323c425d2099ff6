/*
 * Records every message the node sends to its parent or to one child, in order, in `sent`, and
 * calls `onSend` with each new record; the link states, delays and round-trip answers the node
 * asks for come straight from public fields the test sets. Accept and reject answers to connecting
 * children collect in `answers`. `Count` and `Last` search the record by a message's first byte,
 * its kind, and `Message` builds such messages for the test to feed the node.
 */
#pragma once

#include "core/files/LittleEndian.h"
#include "network/transport/IUDP.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace NetTest {

// A transport that records what the node sends and lets the test set link states and delays.
class FakeTransport final : public GX4::IUDP {
public:
    struct Sent {
        int target;  // -1 the parent
        // A copy of the sent bytes; its first byte is the kind that Count and Last match on.
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Sent> sent;
    // Returned as is by IsParentDisconnected.
    std::uint32_t parentState = 0;
    // Four children start in state 1, and GetChildState also answers 1 for any index past this
    // vector.
    std::vector<std::uint32_t> childStates = std::vector<std::uint32_t>(4, 1);
    std::vector<std::pair<std::uint32_t, bool>> answers;  // child, accepted
    // Optional hook, called after each record is stored, so the record it gets is already the last
    // one in `sent`.
    std::function<void(const Sent&)> onSend;
    std::uint32_t parentDelay = 0;
    std::uint32_t childDelay = 0;
    // How long an answer may take on every link, as the links have shown it (none: never heard).
    std::optional<std::uint32_t> roundTripShown = 0;

    bool Open(std::uint32_t, std::uint16_t, const char*) override { return true; }
    void Close() override {}
    bool Connect(const char*, std::uint16_t, const void*, std::uint16_t) override { return true; }
    void Reconnect() override {}
    void DisconnectParent() override {}
    std::uint32_t IsParentDisconnected() override { return parentState; }
    void SendToParent(const void* d, std::uint32_t n) override { Record(-1, d, n); }
    // AcceptChild and RejectChild append in call order, so the test can check both the order and
    // the outcome of each answer.
    void AcceptChild(std::uint32_t i, std::uint32_t, const void*, std::int32_t) override { answers.emplace_back(i, true); }
    void RejectChild(std::uint32_t i, std::uint32_t, const void*, std::int32_t) override { answers.emplace_back(i, false); }
    void DisconnectChild(std::uint32_t, bool) override {}
    void SendToChild(std::uint32_t i, const void* d, std::uint32_t n) override
    {
        // A send to a child of 1280 bytes or more is dropped: neither recorded nor passed to
        // onSend.
        if (n < 1280) Record(static_cast<int>(i), d, n);
    }
    // Broadcasts to all children record nothing.
    void SendToAllChildren(const void*, std::uint32_t) override {}
    std::uint32_t GetChildState(std::uint32_t i) override { return i < childStates.size() ? childStates[i] : 1; }
    std::uint32_t GetParentDelay() override { return parentDelay; }
    std::uint32_t GetChildDelay(std::uint32_t) override { return childDelay; }
    std::optional<std::uint32_t> ParentRoundTripShown() override { return roundTripShown; }
    std::optional<std::uint32_t> ChildRoundTripShown(std::uint32_t) override { return roundTripShown; }
    void SetReceiveCallback(GX4::IUDPReceiveCallback*) override {}

    std::size_t Count(std::uint8_t kind) const
    {
        std::size_t n = 0;
        // Empty sends never match, so a zero-length record is never read past its end.
        for (const Sent& s : sent) n += !s.bytes.empty() && s.bytes[0] == kind ? 1 : 0;
        return n;
    }
    // The last message of a kind, or empty.
    std::vector<std::uint8_t> Last(std::uint8_t kind) const
    {
        // Walks from the newest record, so among several sends of the kind the latest wins; the
        // result is a copy.
        for (auto s = sent.rbegin(); s != sent.rend(); ++s) {
            if (!s->bytes.empty() && s->bytes[0] == kind) return s->bytes;
        }
        return {};
    }

private:
    void Record(int target, const void* d, std::uint32_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(d);
        sent.push_back({target, std::vector<std::uint8_t>(b, b + n)});
        if (onSend) onSend(sent.back());
    }
};

// A node message: kind, three zero bytes, a u32, then tail.
inline std::vector<std::uint8_t> Message(std::uint8_t kind, std::uint32_t word, const std::vector<std::uint8_t>& tail = {})
{
    // Bytes 1 to 3 stay zero; for example, Message(15, 3) is 8 bytes with 15 first and the word
    // written by StoreU32 at offset 4.
    std::vector<std::uint8_t> m(8 + tail.size(), 0);
    m[0] = kind;
    GX4::StoreU32(m.data() + 4, word);
    for (std::size_t i = 0; i < tail.size(); ++i) m[8 + i] = tail[i];
    return m;
}

}  // namespace NetTest
