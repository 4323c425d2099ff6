// Seeds of the network readers (transport datagrams and node messages, built by the transport's
// and the node's own writers) and of the archive index.

#include "core/files/LittleEndian.h"
#include "core/files/data/TableMemoryBlob.h"
#include "network/transport/SessionId.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/ScriptValues.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <string>

namespace Seeds {
namespace {

// The framing of the datagram and message targets: a sender byte, a 16-bit length, the bytes.
void Frame(Bytes& into, std::uint8_t from, const Bytes& bytes)
{
    into.push_back(from);
    into.push_back(static_cast<std::uint8_t>(bytes.size()));
    into.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    into.insert(into.end(), bytes.begin(), bytes.end());
}

void UdpDatagrams(SeedFolder& folder)
{
    using namespace GX4;
    const EndpointRecord parent = EndpointRecord::Ipv4(0x7F000001, 7000);
    const EndpointRecord other = EndpointRecord::Ipv4(0x7F000001, 7003);
    const SessionId session = MakeSessionId(ProgramNamespace(), "fuzz");
    const Bytes message = {'f', 'u', 'z', 'z', 1, 2, 3, 4};
    const FragmentPiece whole{0, static_cast<std::uint16_t>(message.size()), 0, 1};
    const FragmentPiece first{0, 4, 0, 2};
    const FragmentPiece second{4, static_cast<std::uint16_t>(message.size()), 1, 2};
    const std::pair<const char*, std::vector<Datagram>> sequences[] = {
        {"join", {BuildJoinInvite(), BuildJoinProbe(session, 11), BuildAcceptFragment(0, 11, other, 1, whole, 8, message.data()),
                  BuildParentProbeAnswer(0, 11, 5), BuildParentProbe(12, 6)}},
        {"fragments", {BuildAcceptFragment(1, 11, other, 1, first, 8, message.data()),
                       BuildAcceptFragment(1, 11, other, 1, second, 8, message.data())}},
        {"reject", {BuildRejectFragment(2, whole, 8, message.data()), BuildJoinRedirect(other, {parent, other})}},
        {"request", {BuildRequestFragment(session, 13, 4, whole, 8, message.data()), BuildChildProbe(1, 13, 2, 2, 9),
                     BuildChildProbeAnswer(13, 9)}},
        {"endpoints", {BuildEndpointDatagram(PacketKind::Introduction, 0, other), BuildEndpointDatagram(PacketKind::Introduction, 1, other),
                       BuildEndpointDatagram(PacketKind::RelayRequest, 0, other), BuildEndpointDatagram(PacketKind::RelayNotice, 0, parent)}},
        {"notices", {BuildDisconnectNotice(11, true), BuildLeaveNotice(11, 1), BuildDisconnectNotice(11, false)}},
    };
    for (const auto& [name, datagrams] : sequences) {
        Bytes input;
        for (const Datagram& datagram : datagrams)
            Frame(input, static_cast<std::uint8_t>(&datagram - datagrams.data()) % 2 == 0 ? 0 : 3, datagram);
        folder.Write(name, input);
    }
}

// A node message: kind, three zero bytes, a 32-bit sequence or version, the body.
Bytes Message(std::uint8_t kind, std::uint32_t sequence, const Bytes& body = {})
{
    Bytes message(8, 0);
    message[0] = kind;
    GX4::StoreU32(message.data() + 4, sequence);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

Bytes PackedTable(const char* source)
{
    HSQOBJECT table = EvaluateScript(source);
    Bytes blob;
    GX4::CompressTableToVector(SeedMachine(), blob, table);
    sq_release(SeedMachine(), &table);
    return blob;
}

void NodeMessages(SeedFolder& folder)
{
    const Bytes table = PackedTable("return {move = [1, 2], name = \"hero\", hp = 7.5}");
    Bytes sync;
    Frame(sync, 0xFF, Message(14, 0, table));
    Frame(sync, 0, Message(14, 5, table));
    Frame(sync, 1, Message(14, 5, table));
    Frame(sync, 0xFF, Message(15, 5));
    folder.Write("sync", sync);
    Bytes tables;
    Frame(tables, 0xFF, Message(1, 1, table));
    Frame(tables, 0, Message(0, 1));
    Frame(tables, 2, Message(1, 2));
    folder.Write("tables", tables);
}

// The input and streaming kinds: the target maps a first byte k to the k-th of them.
void InputStreamMessages(SeedFolder& folder)
{
    Bytes words;
    for (std::uint16_t i = 0; i < 16; ++i) {
        words.push_back(static_cast<std::uint8_t>(i));
        words.push_back(0);
    }
    const std::uint8_t kinds[] = {4, 7, 9, 10, 11, 12, 13};
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        Bytes input;
        Frame(input, 0xFF, Message(static_cast<std::uint8_t>(k), 1, words));
        Frame(input, 0, Message(static_cast<std::uint8_t>(k), 2, words));
        Frame(input, 1, Message(static_cast<std::uint8_t>(k), 0));
        folder.Write("kind-" + std::to_string(kinds[k]), input);
    }
}

// Mode 1 of the target: the record count, each record's length and payload (signed there with
// the target's own key), then the data area.
void ArchiveIndex(SeedFolder& folder)
{
    std::vector<GX4::Tools::ArchiveMember> members = {
        {"data/a.txt", Bytes{'l', 'i', 'n', 'e', '\r', '\n', 'x'}, {}, true},
        {"data/sub/b.bin", Bytes(300, 7), GX4::Tools::RandomScramblingKey(), true},
        {"c", Bytes{}, {}, false},
    };
    for (const bool directories : {false, true}) {
        const GX4::Tools::ArchiveLayout layout = GX4::Tools::LayOutArchive(members, 64, directories);
        Bytes input = {static_cast<std::uint8_t>(layout.indexRecords.size() << 1 | 1)};
        for (const Bytes& record : layout.indexRecords) {
            input.push_back(static_cast<std::uint8_t>(record.size()));
            input.insert(input.end(), record.begin(), record.end());
        }
        input.insert(input.end(), layout.dataArea.begin(), layout.dataArea.end());
        folder.Write(directories ? "directories" : "flat", input);
    }
}

}  // namespace

const std::vector<SeedSet>& NetworkSeeds()
{
    static const std::vector<SeedSet> sets = {
        {"udp_datagram", UdpDatagrams},
        {"node_message", NodeMessages},
        {"input_stream_message", InputStreamMessages},
        {"archive_open", ArchiveIndex},
    };
    return sets;
}

}  // namespace Seeds
