#include "core/files/ByteCursor.h"
#include "network/node/NetworkTableDst.h"
#include "network/node/NetworkTableSrc.h"
#include "tests/fuzz/support/NodeFuzzHost.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A table-update message (kind 1) whose body packs the given raw data; the raw length field
// says rawLength, which the input may make wrong.
std::vector<std::uint8_t> UpdateMessage(const std::vector<std::uint8_t>& raw, std::uint16_t rawLength)
{
    std::vector<std::uint8_t> message(8 + 2 + compressBound(raw.size()), 0);
    message[0] = 1;
    if (raw.size() >= 4) std::copy(raw.begin(), raw.begin() + 4, message.begin() + 4);
    uLongf packed = message.size() - 10;
    if (compress2(message.data() + 10, &packed, raw.data(), raw.size(), 1) != Z_OK) std::abort();
    GX4::StoreU16(message.data() + 8, rawLength);
    message.resize(10 + packed);
    return message;
}

// Slots one growth operation makes at most: an input's cost follows its length (a replica of
// many thousands of tiny slots is slow to build), while 255-byte strings still reach a
// replica's bound from a few dozen operations.
constexpr std::uint32_t kMostGrownSlots = 256;

// Raw data of `count` slots "g<first>".. of one type, strings of `length` bytes: enough of
// them reach a replica's bound from a short input.
std::vector<std::uint8_t> Growth(std::uint32_t version, std::uint32_t first, std::uint32_t count, std::uint8_t type,
                                 std::uint8_t length)
{
    std::vector<std::uint8_t> raw(4);
    GX4::StoreU32(raw.data(), version);
    const std::uint32_t end = first + std::min(count, kMostGrownSlots);
    for (std::uint32_t i = first; i < end && raw.size() < 60000; ++i) {
        const std::string name = "g" + std::to_string(i);
        raw.push_back(static_cast<std::uint8_t>(name.size()));
        raw.insert(raw.end(), name.begin(), name.end());
        raw.push_back(type);
        if (type <= 2) {
            raw.insert(raw.end(), 4, static_cast<std::uint8_t>(i));
        } else if (type == 3) {
            raw.push_back(length);
            raw.insert(raw.end(), length, static_cast<std::uint8_t>('a' + i % 26));
        }
    }
    raw.push_back(5);
    return raw;
}

// Reads every name an update carried from the replica that took it, as a script would.
void ReadBack(NodeFuzzHost& host, Orrery::NetworkTableDst& replica, const std::vector<std::uint8_t>& message)
{
    Orrery::NetworkTableDst::Update update;
    if (!Orrery::NetworkTableDst::ParseUpdate(message.data() + 8, static_cast<std::uint32_t>(message.size() - 8), update)) {
        return;
    }
    HSQUIRRELVM v = host.Vm();
    for (const auto& entry : update.entries) {
        replica.Push(v, entry.first);
        sq_pop(v, 1);
    }
}

// The node's own table gets `count` string slots "t<first>".. of `length` bytes that pack
// poorly, as a script's changing state would: a few dozen outgrow one message.
void GrowOwnTable(NodeFuzzHost& host, Orrery::NetworkNode& node, std::uint32_t first, std::uint32_t count,
                  std::uint8_t length)
{
    HSQUIRRELVM v = host.Vm();
    const std::uint32_t end = first + std::min(count, kMostGrownSlots);
    std::uint32_t noise = first * 2654435761u + 1;
    for (std::uint32_t i = first; i < end; ++i) {
        std::string text(length, ' ');
        for (char& c : text) {
            noise = noise * 1103515245u + 12345u;
            c = static_cast<char>('!' + (noise >> 16) % 90);
        }
        sq_pushstring(v, text.c_str(), static_cast<SQInteger>(text.size()));
        const Sqrat::Object value = Sqrat::Object::FromStack(v, -1);
        sq_pop(v, 1);
        node.TableSource()->Set("t" + std::to_string(i), value);
    }
}

void CheckBound(Orrery::NetworkNode& node, std::uint32_t slots)
{
    const auto within = [](Orrery::NetworkNode::PeerLink* link) {
        if (link && link->replica && link->replica->Bytes() > Orrery::NetworkNode::kLargestPeerTable) __builtin_trap();
    };
    within(&node.ParentLink());
    for (std::uint32_t i = 0; i < slots; ++i) within(node.ChildLink(i));
}

}  // namespace

// Table updates from peers into a server (4 child slots) and a client (its parent and 2 child
// slots), the peers leaving, and the nodes' own tables growing, whose updates go to every peer
// that has not acknowledged them (a TableAck is a message as it stands). Input: operations
// [op][peer][...] repeated:
//   op % 4 == 0: [u16 n][n raw bytes]: an update whose body packs those bytes (op bit 2 set:
//                the raw length field is the next u16 of the input instead of the true one);
//   op % 4 == 1: [u32 version][u16 first][u16 count][type][length]: an update of many slots;
//   op % 4 == 2: the peer leaves (DisconnectChild, or DisconnectParent for peer 0xFF); with op
//                bit 3 set instead [u16 first][u16 count][length]: both nodes' own tables get
//                that many string slots, and a tick sends every peer its update;
//   op % 4 == 3: [u16 n][n bytes]: a message as it stands.
// Peer 0xFF is the client's parent; any other is child peer % 4 of the server and % 2 of the
// client. Every replica must stay within its bound, and a peer's replica is empty once it left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static NodeFuzzHost& host = *new NodeFuzzHost;
    const NodeFuzzHost::Round round(host);
    std::size_t at = 0;
    const auto u16 = [&] {
        const std::uint16_t value = at + 2 <= size ? static_cast<std::uint16_t>(data[at] | data[at + 1] << 8) : 0;
        at = std::min(at + 2, size);
        return value;
    };
    const auto u8 = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    std::vector<std::uint8_t> message;
    while (at + 2 <= size) {
        const std::uint8_t op = u8();
        const std::uint8_t peer = u8();
        switch (op % 4) {
        case 0: {
            const std::size_t n = std::min<std::size_t>(u16(), size - at);
            const std::vector<std::uint8_t> raw(data + at, data + at + n);
            at += n;
            const std::uint16_t stated = (op & 4) != 0 ? u16() : static_cast<std::uint16_t>(raw.size());
            message = UpdateMessage(raw, stated);
            break;
        }
        case 1: {
            std::uint32_t version = u16();
            version |= static_cast<std::uint32_t>(u16()) << 16;
            const std::uint16_t first = u16();
            const std::uint16_t count = u16();
            const std::uint8_t type = u8();
            const std::uint8_t length = u8();
            const std::vector<std::uint8_t> raw = Growth(version, first, count, type % 7, length);
            message = UpdateMessage(raw, static_cast<std::uint16_t>(raw.size()));
            break;
        }
        case 2:
            if ((op & 8) != 0) {
                const std::uint16_t first = u16();
                const std::uint16_t count = u16();
                const std::uint8_t length = u8();
                GrowOwnTable(host, *host.server, first, count, length);
                GrowOwnTable(host, *host.client, first, count, length);
                // The sync job sends every peer what it has not acknowledged.
                host.Tick(1);
                continue;
            }
            if (peer == 0xFF) {
                host.client->OnDisconnectParent();
            } else {
                host.server->OnDisconnectChild(peer % 4u);
                host.client->OnDisconnectChild(peer % 2u);
            }
            host.Tick(1);
            if (peer == 0xFF) {
                if (host.client->ParentLink().replica->Bytes() != 0) __builtin_trap();
            } else if (host.server->ChildLink(peer % 4u)->replica->Bytes() != 0 ||
                       host.client->ChildLink(peer % 2u)->replica->Bytes() != 0) {
                __builtin_trap();
            }
            continue;
        default: {
            const std::size_t n = std::min<std::size_t>(u16(), size - at);
            message.assign(data + at, data + at + n);
            at += n;
            break;
        }
        }
        host.Deliver(peer, message.data(), static_cast<std::uint32_t>(message.size()));
        if (message.size() >= 8) {
            if (peer == 0xFF) {
                ReadBack(host, *host.client->ParentLink().replica, message);
            } else {
                ReadBack(host, *host.server->ChildLink(peer % 4u)->replica, message);
                ReadBack(host, *host.client->ChildLink(peer % 2u)->replica, message);
            }
        }
        CheckBound(*host.server, 4);
        CheckBound(*host.client, 2);
    }
    host.Tick(2);
    return 0;
}
