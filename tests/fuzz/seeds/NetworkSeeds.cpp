// Seeds of the network readers (transport datagrams and node messages, built by the transport's
// and the node's own writers) and of the archive index.

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/TableMemoryBlob.h"
#include "network/node/NetworkTableSrc.h"
#include "network/transport/SessionId.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/ScriptValues.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tests/fuzz/support/NodeFuzzHost.h"
#include "network/node/NetworkStreamingSession.h"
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

// The udp_datagram target joins 127.0.0.1:7000 (sender byte 0) with the token 1, the clock's
// reading when it connects; sender byte 3 is another node.
void UdpDatagrams(SeedFolder& folder)
{
    using namespace GX4;
    constexpr std::uint8_t kServer = 0, kOther = 3;
    constexpr std::uint32_t kToken = 1;
    const EndpointRecord parent = EndpointRecord::Ipv4(0x7F000001, 7000);
    const EndpointRecord other = EndpointRecord::Ipv4(0x7F000001, 7003);
    const SessionId session = MakeSessionId(ProgramNamespace(), nullptr);  // the target opens without a name
    const Bytes message(1000, 'f');  // two pieces
    const Bytes stray(600, 's');     // two pieces of another size
    const auto accept = [&](std::uint32_t token, const Bytes& bytes, std::uint32_t k) {
        const auto total = static_cast<std::uint32_t>(bytes.size());
        return BuildAcceptFragment(0, token, other, 1, FragmentAt(total, k), total, bytes.data());
    };
    const auto reject = [&](const Bytes& bytes, std::uint32_t k) {
        const auto total = static_cast<std::uint32_t>(bytes.size());
        return BuildRejectFragment(2, FragmentAt(total, k), total, bytes.data());
    };
    const Datagram invite = BuildJoinInvite();
    const std::pair<const char*, std::vector<std::pair<std::uint8_t, Datagram>>> sequences[] = {
        {"join", {{kServer, invite}, {kOther, BuildJoinProbe(session, 11)}, {kServer, accept(kToken, {'o', 'k'}, 0)},
                  {kServer, BuildParentProbeAnswer(0, kToken, 5)}, {kServer, BuildParentProbe(kToken, 6)}}},
        // Another join's acceptance and a stray piece of another size between the honest pieces.
        {"fragments", {{kServer, invite}, {kServer, accept(kToken, message, 0)}, {kServer, accept(kToken + 1, message, 1)},
                       {kServer, accept(kToken, stray, 1)}, {kServer, accept(kToken, message, 1)},
                       {kServer, accept(kToken, message, 0)}}},
        {"reject", {{kServer, invite}, {kServer, reject(message, 0)}, {kServer, reject(stray, 0)},
                    {kServer, reject(message, 1)}, {kServer, reject(message, 0)},
                    {kOther, BuildJoinRedirect(other, {parent, other})}}},
        {"request", {{kServer, BuildRequestFragment(session, 13, 4, FragmentAt(1000, 0), 1000, message.data())},
                     {kServer, BuildRequestFragment(session, 13, 4, FragmentAt(600, 1), 600, stray.data())},
                     {kServer, BuildRequestFragment(session, 13, 4, FragmentAt(1000, 1), 1000, message.data())},
                     {kServer, BuildRequestFragment(session, 13, 4, FragmentAt(1000, 0), 1000, message.data())},
                     {kOther, BuildChildProbe(1, 13, 2, 2, 9)}, {kServer, BuildChildProbeAnswer(13, 9)}}},
        {"endpoints", {{kServer, BuildEndpointDatagram(PacketKind::Introduction, 0, other)},
                       {kOther, BuildEndpointDatagram(PacketKind::Introduction, 1, other)},
                       {kServer, BuildEndpointDatagram(PacketKind::RelayRequest, 0, other)},
                       {kOther, BuildEndpointDatagram(PacketKind::RelayNotice, 0, parent)}}},
        {"notices", {{kServer, BuildDisconnectNotice(kToken, true)}, {kOther, BuildLeaveNotice(11, 1)},
                     {kServer, BuildDisconnectNotice(kToken, false)}}},
    };
    for (const auto& [name, datagrams] : sequences) {
        Bytes input;
        for (const auto& [from, datagram] : datagrams)
            Frame(input, from, datagram);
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

    // Peers that come and go (the target's event bytes: 0xF0 + slot a join request, 0xF8 + slot
    // a child leaving, 0xFE the parent leaving, 0xFD the client's join accepted, 0xFC refused,
    // 0xEF a tick): a sequence number seen before a rejoin is new again after it.
    const Bytes request = PackedTable("return {game = \"vireo-demo\", role = \"client\"}");
    const Bytes oddRequest = PackedTable("return {role = \"spectator\"}");
    const Bytes reply = PackedTable("return {welcome = 1, slot = 0}");
    Bytes comings;
    Frame(comings, 0xF0, request);
    Frame(comings, 0xF1, oddRequest);
    Frame(comings, 0xEF, {});
    Frame(comings, 0, Message(14, 7, table));
    Frame(comings, 0, Message(1, 1, table));
    Frame(comings, 0xF8, {});
    Frame(comings, 0, Message(14, 8, table));
    Frame(comings, 0xF0, request);
    Frame(comings, 0xEF, {});
    Frame(comings, 0, Message(14, 7, table));
    Frame(comings, 0xFD, reply);
    Frame(comings, 0xFF, Message(14, 3, table));
    Frame(comings, 0xFE, {});
    Frame(comings, 0xFF, Message(14, 3, table));
    Frame(comings, 0xFC, reply);
    Frame(comings, 0xFD, {});
    Frame(comings, 0xFF, Message(1, 1, table));
    folder.Write("join-leave-join", comings);

    // More script messages than an inbox holds before a tick (sequenced ones are then left
    // unacknowledged), a leave that empties the inbox, and the rest after the tick.
    const Bytes small = PackedTable("return {n = 1}");
    Bytes flood;
    for (std::uint32_t i = 1; i <= 140; ++i)
        Frame(flood, 1, Message(14, i, small));
    for (std::uint32_t i = 0; i < 140; ++i)
        Frame(flood, 0xFF, Message(14, 0, small));
    Frame(flood, 0xF9, {});
    Frame(flood, 0xEF, {});
    Frame(flood, 1, Message(14, 141, small));
    folder.Write("inbox-full", flood);

    // More than a tick's budget of inflated bytes (2 MiB a peer) from one peer, so the rest wait
    // for the next ticks: a table that inflates to half a megabyte, and tables that state 800,000
    // bytes over a body far too short for that (a peer pays what its tables state; those are
    // refused before anything is inflated). Kept to one real large table so inputs stay quick.
    const Bytes large = PackedTable(
        "local s = \"aaaaaaaaaaaaaaaa\"; while (s.len() < 512000) s += s; return {big = s.slice(0, 512000)}");
    Bytes overstated = small;
    GX4::StoreU32(overstated.data(), 800000);
    Bytes heavy;
    Frame(heavy, 2, Message(14, 1, large));
    Frame(heavy, 2, Message(14, 2, overstated));
    Frame(heavy, 2, Message(14, 3, overstated));
    Frame(heavy, 2, Message(14, 4, small));
    Frame(heavy, 0xEF, {});
    Frame(heavy, 0xFA, {});
    Frame(heavy, 0xF2, request);
    Frame(heavy, 0xFF, Message(14, 1, large));
    Frame(heavy, 0xFF, Message(14, 2, small));
    folder.Write("inbox-budget", heavy);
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

    // A real stream's header, as a broadcasting server cuts it (a three-player match), so the
    // spectator takes it and reaches stream input and stream ends.
    // The target's own match, begun the same way (the server's first match id is always 1).
    static NodeFuzzHost& host = *new NodeFuzzHost;
    const NodeFuzzHost::Round round(host);
    host.BeginMatch();
    const auto stream = host.server->stream.load();
    const auto session = stream ? stream->input.load() : nullptr;
    if (!session || session->id == 0 || stream->FragmentCount() == 0)
        std::abort();
    const std::uint32_t id = session->id;
    // The target's first byte k picks kinds[k]: 4 the header, 5 stream input, 6 a stream end.
    constexpr std::uint8_t kHeader = 4, kInput = 5, kEnd = 6;
    Bytes header;
    Bytes firstFragment;
    for (std::uint32_t i = 0; i < stream->FragmentCount(); ++i) {
        Bytes fragment = stream->Fragment(i);
        fragment[0] = kHeader;
        GX4::StoreU32(fragment.data() + 4, id);
        Frame(header, 0xFF, fragment);
        if (i == 0)
            firstFragment = fragment;
    }
    // Stream input: for each of the devices, the range [first, end) of its words and the words.
    const auto input = [id](std::uint8_t devices, std::uint32_t first, std::uint32_t end) {
        Bytes message = Message(kInput, id);
        message[1] = devices;
        for (std::uint8_t d = 0; d < devices; ++d) {
            const std::size_t at = message.size();
            message.resize(at + 8 + 2 * (end - first));
            GX4::StoreU32(message.data() + at, first);
            GX4::StoreU32(message.data() + at + 4, end);
            for (std::uint32_t w = first; w < end; ++w)
                GX4::StoreU16(message.data() + at + 8 + 2 * (w - first), static_cast<std::uint16_t>(w * 3 + d));
        }
        return message;
    };
    const auto seed = [&](const char* name, const std::vector<Bytes>& after) {
        Bytes bytes = header;
        for (const Bytes& message : after)
            Frame(bytes, 0xFF, message);
        folder.Write(name, bytes);
    };
    seed("stream-played-to-its-end", {input(3, 0, 24), input(3, 24, 48), Message(kEnd, id), input(3, 48, 50)});
    seed("stream-end-of-another-match", {input(3, 0, 20), Message(kEnd, id + 1), input(3, 20, 40), Message(kEnd, id)});
    seed("stream-input-too-far-ahead", {input(3, 5000, 5010), input(1, 0, 24), input(4, 0, 2), Message(kEnd, id)});
    seed("stream-header-twice", {firstFragment, input(3, 0, 8), Message(kEnd, id)});
    seed("stream-of-another-match", {input(3, 0, 8), Message(kEnd, id ^ 0x55)});
}

// The raw data of a table update: version, then each slot's name, type and value, then the end.
class TableUpdate {
public:
    explicit TableUpdate(std::uint32_t version) : raw_(4) { GX4::StoreU32(raw_.data(), version); }

    TableUpdate& Word(const std::string& name, Orrery::ReplicaType type, std::uint32_t value)
    {
        Name(name, type);
        const std::size_t at = raw_.size();
        raw_.resize(at + 4);
        GX4::StoreU32(raw_.data() + at, value);
        return *this;
    }
    TableUpdate& Text(const std::string& name, const std::string& text)
    {
        Name(name, Orrery::ReplicaType::String);
        raw_.push_back(static_cast<std::uint8_t>(text.size()));
        raw_.insert(raw_.end(), text.begin(), text.end());
        return *this;
    }
    TableUpdate& Valueless(const std::string& name)
    {
        Name(name, Orrery::ReplicaType::None);
        return *this;
    }
    Bytes Raw() const
    {
        Bytes ended = raw_;
        ended.push_back(static_cast<std::uint8_t>(Orrery::ReplicaType::End));
        return ended;
    }
    // A whole table-update message: kind, version, raw length, the zlib stream.
    Bytes Message() const
    {
        const Bytes raw = Raw();
        Bytes body(2 + GX4::CompressBound(static_cast<std::uint32_t>(raw.size())));
        GX4::StoreU16(body.data(), static_cast<std::uint16_t>(raw.size()));
        body.resize(2 + GX4::Compress(raw.data(), static_cast<std::uint32_t>(raw.size()), body.data() + 2,
                                      static_cast<std::uint32_t>(body.size() - 2)));
        return Seeds::Message(1, GX4::LoadU32(raw_.data()), body);
    }

private:
    void Name(const std::string& name, Orrery::ReplicaType type)
    {
        raw_.push_back(static_cast<std::uint8_t>(name.size()));
        raw_.insert(raw_.end(), name.begin(), name.end());
        raw_.push_back(static_cast<std::uint8_t>(type));
    }

    Bytes raw_;
};

// The table-update target's operations: [op][peer] and op's operands (peer 0xFF: the client's
// parent). op 0: u16 length and raw data the target packs (op 4: a wrong stated length follows);
// op 1: u32 version, u16 first, u16 count, type, length: many generated slots; op 2: the peer
// leaves; op 3: u16 length and a message as it stands.
class UpdateOps {
public:
    UpdateOps& Raw(std::uint8_t peer, const Bytes& raw)
    {
        Head(0, peer);
        Sized(raw);
        return *this;
    }
    UpdateOps& MisstatedRaw(std::uint8_t peer, const Bytes& raw, std::uint16_t stated)
    {
        Head(4, peer);
        Sized(raw);
        U16(stated);
        return *this;
    }
    UpdateOps& Growth(std::uint8_t peer, std::uint32_t version, std::uint16_t first, std::uint16_t count,
                      Orrery::ReplicaType type, std::uint8_t length)
    {
        Head(1, peer);
        U16(static_cast<std::uint16_t>(version));
        U16(static_cast<std::uint16_t>(version >> 16));
        U16(first);
        U16(count);
        ops_.push_back(static_cast<std::uint8_t>(type));
        ops_.push_back(length);
        return *this;
    }
    UpdateOps& Leave(std::uint8_t peer)
    {
        Head(2, peer);
        return *this;
    }
    UpdateOps& Whole(std::uint8_t peer, const Bytes& message)
    {
        Head(3, peer);
        Sized(message);
        return *this;
    }
    const Bytes& Input() const { return ops_; }

private:
    void Head(std::uint8_t op, std::uint8_t peer)
    {
        ops_.push_back(op);
        ops_.push_back(peer);
    }
    void U16(std::uint16_t value)
    {
        ops_.push_back(static_cast<std::uint8_t>(value));
        ops_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Sized(const Bytes& bytes)
    {
        U16(static_cast<std::uint16_t>(bytes.size()));
        ops_.insert(ops_.end(), bytes.begin(), bytes.end());
    }

    Bytes ops_;
};

void TableUpdates(SeedFolder& folder)
{
    using Orrery::ReplicaType;
    const auto hero = [](std::uint32_t version) {
        return TableUpdate(version)
            .Word("hp", ReplicaType::Integer, 7)
            .Word("x", ReplicaType::Float, 0x3FC00000u)
            .Word("on", ReplicaType::Bool, 1)
            .Text("name", "hero")
            .Text("title", "")
            .Valueless("gone");
    };
    folder.Write("each-type", UpdateOps()
                                  .Raw(0, hero(1).Raw())
                                  .Raw(0xFF, hero(2).Raw())
                                  .Raw(1, TableUpdate(3).Text("hp", "seven").Raw())
                                  .MisstatedRaw(2, hero(4).Raw(), 9)
                                  .Input());
    folder.Write("stale-then-leave", UpdateOps()
                                         .Raw(0, hero(5).Raw())
                                         .Raw(0, TableUpdate(4).Word("hp", ReplicaType::Integer, 1).Raw())
                                         .Leave(0)
                                         .Raw(0, hero(1).Raw())
                                         .Leave(0xFF)
                                         .Input());
    folder.Write("growth", UpdateOps()
                               .Growth(0, 1, 0, 3000, ReplicaType::String, 200)
                               .Growth(0, 2, 0, 50, ReplicaType::Integer, 0)
                               .Growth(0xFF, 1, 100, 500, ReplicaType::Float, 0)
                               .Leave(0xFF)
                               .Input());
    // Long strings from one peer, 256 slots an operation (the most the target grows at once),
    // until the replica's bound refuses an update.
    UpdateOps full;
    for (std::uint16_t op = 0; op < 16; ++op)
        full.Growth(1, op + 1u, static_cast<std::uint16_t>(op * 256), 256, ReplicaType::String, 255);
    folder.Write("to-the-bound", full.Leave(1).Input());
    folder.Write("messages", UpdateOps()
                                 .Whole(3, hero(1).Message())
                                 .Whole(0xFF, TableUpdate(2).Text("name", "other").Message())
                                 .Whole(1, Message(0, 1))
                                 .Input());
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
        {"table_update", TableUpdates},
        {"input_stream_message", InputStreamMessages},
        {"archive_open", ArchiveIndex},
    };
    return sets;
}

}  // namespace Seeds
