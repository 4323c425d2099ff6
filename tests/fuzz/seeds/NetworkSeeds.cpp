// Seeds of the network readers (transport datagrams and node messages, built by the transport's
// and the node's own writers) and of the archive index.

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/data/TableMemoryBlob.h"
#include "network/node/NetworkLimits.h"
#include "network/node/NetworkTableSrc.h"
#include "network/node/TableReadBudget.h"
#include "network/transport/SessionId.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/fuzz/seeds/NodeInputBytes.h"
#include "tests/fuzz/seeds/ScriptValues.h"
#include "tests/fuzz/seeds/SeedFolder.h"
#include "tests/fuzz/seeds/TransportJoinSeeds.h"
#include "tests/fuzz/seeds/UdpFrames.h"
#include "tests/fuzz/support/NodeFuzzHost.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"
#include "tests/network/node/DamagedTableUpdates.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include <cstring>
#include <string>

namespace Seeds {
namespace {

// The secret of another node's attempt of `token`: its last byte (the last of the datagrams that
// carry it), 1, makes the udp_datagram target probe nothing.
constexpr std::uint64_t SecretOf(std::uint32_t token) { return 0x0100000000000000ull | token; }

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
        return BuildAcceptFragment(0, token, other, 1, FragmentAt(total, k), total, bytes.data(), {}, 0, kParentLinkSecret);
    };
    const auto reject = [&](const Bytes& bytes, std::uint32_t k) {
        const auto total = static_cast<std::uint32_t>(bytes.size());
        return BuildRejectFragment(2, FragmentAt(total, k), total, bytes.data(), 0);
    };
    const Datagram invite = BuildJoinInvite(kTargetsSecret);
    // A whole request of another node; the target accepts one of even length, rejects the rest.
    // Its attempt's secret is made of its token, so a later request can name the link it made.
    const auto wholeRequest = [&](std::uint32_t token, const std::string& text, JoinClaim claim = {}) {
        claim.proof.attemptSecret = SecretOf(token);
        const auto total = static_cast<std::uint32_t>(text.size());
        return BuildRequestFragment(session, token, 0, FragmentAt(total, 0), total,
                                    reinterpret_cast<const std::uint8_t*>(text.data()), claim);
    };
    const std::pair<const char*, std::vector<std::pair<std::uint8_t, Datagram>>> sequences[] = {
        // A node that holds a slot makes a new attempt, a late copy of its first follows, then it
        // rejoins naming its link, repeats that request and leaves.
        {"request-from-a-slot-holder", {{kOther, wholeRequest(21, "hi")}, {kOther, wholeRequest(22, "hi")},
                                        {kOther, wholeRequest(21, "hi")}, {kOther, wholeRequest(23, "hi", JoinClaim{{}, UdpDatagramInput::kLinkSecretMark})},
                                        {kOther, wholeRequest(23, "hi")}, {kOther, BuildLeaveNotice(23, 0, UdpDatagramInput::kLinkSecretMark)}}},
        // A rejected node repeats its request, then makes new attempts.
        {"rejected-repeats", {{kOther, wholeRequest(31, "hey")}, {kOther, wholeRequest(31, "hey")}, {kOther, wholeRequest(31, "hey")},
                              {kOther, wholeRequest(32, "hey")}, {kOther, wholeRequest(33, "hey")}}},
        {"join", {{kServer, invite}, {kOther, BuildJoinProbe(session, 11)}, {kServer, accept(kToken, {'o', 'k'}, 0)},
                  {kServer, BuildParentProbeAnswer(0, kToken, 5, kParentLinkSecret)}, {kServer, BuildParentProbe(kToken, 6, kParentLinkSecret)}}},
        // Another join's acceptance and a stray piece of another size between the honest pieces.
        {"fragments", {{kServer, invite}, {kServer, accept(kToken, message, 0)}, {kServer, accept(kToken + 1, message, 1)},
                       {kServer, accept(kToken, stray, 1)}, {kServer, accept(kToken, message, 1)},
                       {kServer, accept(kToken, message, 0)}}},
        {"reject", {{kServer, invite}, {kServer, reject(message, 0)}, {kServer, reject(stray, 0)},
                    {kServer, reject(message, 1)}, {kServer, reject(message, 0)},
                    {kOther, BuildJoinRedirect(other, {parent, other}, 0)}}},
        {"request", {{kServer, BuildRequestFragment(session, 13, 4, FragmentAt(1000, 0), 1000, message.data())},
                     {kServer, BuildRequestFragment(session, 13, 4, FragmentAt(600, 1), 600, stray.data())},
                     {kServer, BuildRequestFragment(session, 13, 4, FragmentAt(1000, 1), 1000, message.data())},
                     {kServer, BuildRequestFragment(session, 13, 4, FragmentAt(1000, 0), 1000, message.data())},
                     {kOther, BuildChildProbe(1, 13, 2, 2, 9, UdpDatagramInput::kLinkSecretMark)}, {kServer, BuildChildProbeAnswer(13, 9, kParentLinkSecret)}}},
        {"endpoints", {{kServer, BuildEndpointDatagram(PacketKind::Introduction, 0, other, kParentLinkSecret)},
                       {kOther, BuildEndpointDatagram(PacketKind::Introduction, 1, other, 0)},
                       {kServer, BuildRelayRequest(other, 0, 0)},
                       {kOther, BuildRelayNotice(parent, kParentLinkSecret, 0)}}},
        // Joined, the parent link's notices: another secret, another token, then its own.
        {"notices", {{kServer, invite}, {kServer, accept(kToken, {'o', 'k'}, 0)},
                     {kServer, BuildDisconnectNotice(kToken, true, 0xF0F0)},
                     {kServer, BuildDisconnectNotice(kToken + 1, true, kParentLinkSecret)}, {kOther, BuildLeaveNotice(11, 1, UdpDatagramInput::kLinkSecretMark)},
                     {kServer, BuildDisconnectNotice(kToken, false, kParentLinkSecret)}}},
    };
    for (const auto& [name, datagrams] : sequences) {
        Bytes input;
        for (const auto& [from, datagram] : datagrams)
            UdpFrame(input, from, datagram);
        folder.Write(name, input);
    }

    // Joined, the owner joins again (Reconnect, then Connect) while datagrams of the link it
    // left still arrive: data before and after the new acceptance, and the old acceptance again.
    // A new join's token is the target's clock when it begins, which moves with each datagram.
    // Data of a link: a child's names its slot (0 here), and every one its token and secret.
    const auto parentLinkData = [](std::uint32_t token, std::uint64_t secret, const char* text) {
        Datagram datagram(kParentLinkDataHeader);
        PutParentLinkDataHeader(datagram.data(), token, secret);
        datagram.insert(datagram.end(), text, text + std::strlen(text));
        return datagram;
    };
    const auto childLinkData = [](std::uint32_t token, std::uint64_t secret, const char* text) {
        Datagram datagram(kChildLinkDataHeader);
        PutChildLinkDataHeader(datagram.data(), 0, token, secret);
        datagram.insert(datagram.end(), text, text + std::strlen(text));
        return datagram;
    };
    constexpr std::uint64_t kOtherSecret = 0xF0F0F0F0ull;
    Bytes rejoin;
    std::uint32_t now = 1;
    const auto arrive = [&](std::uint8_t from, const Datagram& datagram) {
        now += UdpDatagramInput::kStepMs * UdpFrame(rejoin, from, datagram);
    };
    arrive(kServer, invite);
    arrive(kServer, accept(kToken, {'o', 'k'}, 0));
    arrive(kServer, parentLinkData(kToken, kParentLinkSecret, "first link"));
    arrive(kServer, parentLinkData(kToken, kOtherSecret, "another secret"));
    arrive(kOther, parentLinkData(kToken, kParentLinkSecret, "not the parent"));
    Frame(rejoin, UdpDatagramInput::kRejoin, {});
    const std::uint32_t second = now;
    arrive(kServer, parentLinkData(kToken, kParentLinkSecret, "late, while joining"));
    arrive(kServer, invite);
    arrive(kServer, accept(kToken, {'o', 'k'}, 0));
    arrive(kServer, accept(second, {'o', 'k'}, 0));
    arrive(kServer, parentLinkData(kToken, kParentLinkSecret, "late, after the new acceptance"));
    arrive(kServer, BuildParentProbe(second, 7, kParentLinkSecret));
    Frame(rejoin, UdpDatagramInput::kJoinAgain, {});
    const std::uint32_t third = now;
    arrive(kServer, parentLinkData(second, kParentLinkSecret, "late again"));
    arrive(kServer, accept(second, {'o', 'k'}, 0));
    arrive(kServer, accept(third, {'o', 'k'}, 0));
    arrive(kServer, parentLinkData(third, kParentLinkSecret, "third link"));
    arrive(kServer, BuildDisconnectNotice(second, false, kParentLinkSecret));
    arrive(kServer, BuildDisconnectNotice(third, false, kParentLinkSecret));
    folder.Write("rejoin-with-late-datagrams", rejoin);

    // A child joins (an even request is accepted), sends, leaves and another takes its slot,
    // while the first one's data still arrives.
    Bytes child;
    UdpFrame(child, kOther, BuildRequestFragment(session, 13, 4, FragmentAt(2, 0), 2, message.data()));
    UdpFrame(child, kOther, childLinkData(13, UdpDatagramInput::kLinkSecretMark, "from the child"));
    UdpFrame(child, kOther, BuildLeaveNotice(13, 0, UdpDatagramInput::kLinkSecretMark));
    UdpFrame(child, kOther, childLinkData(13, UdpDatagramInput::kLinkSecretMark, "after its leave"));
    UdpFrame(child, kOther, BuildRequestFragment(session, 14, 4, FragmentAt(2, 0), 2, message.data()));
    UdpFrame(child, kOther, childLinkData(13, UdpDatagramInput::kLinkSecretMark, "late, the old child's"));
    folder.Write("child-leaves-and-rejoins", child);

    // Links that name themselves. A child joins (claiming no ended link) and is taken; its data
    // of the link's token and secret is its own, of another secret or token not. It joins again
    // with a new token while its slot still runs (its leave notice lost), claiming that link: the
    // slot ends and the new link continues it; the ended link's data of every kind, late, is
    // refused. A stranger claiming the same link is a new peer. Then the target's own parent link:
    // an acceptance that names links, data of its secret and another, a rejoin the parent says
    // continues, and the ended link's data after it.
    constexpr std::uint8_t kStranger = 5;
    constexpr std::uint32_t kFirstChildToken = 0x00AB0013, kSecondChildToken = 0x00CD0017;
    // The harness echoes each sender's checks, whose secrets are the requests' own; a request
    // names an ended link, and a child's datagrams their link, by the link's secret (the mark the
    // harness fills in with what the target's acceptance gave).
    constexpr std::uint64_t kFirstChildSecret = 0x015EC2E700000013ull, kSecondChildSecret = 0x015EC2E700000017ull;
    const JoinClaim fresh{{kFirstChildSecret, {}}, 0};
    const JoinClaim continuing{{kSecondChildSecret, {}}, UdpDatagramInput::kLinkSecretMark};
    const auto request = [&](std::uint32_t token, JoinClaim claim) {
        return BuildRequestFragment(session, token, 0, FragmentAt(2, 0), 2, message.data(), claim);
    };
    const auto acceptNaming = [&](std::uint32_t token, bool continues) {
        return BuildAcceptFragment(0, token, other, 1, FragmentAt(2, 0), 2, message.data(), continues, 0,
                                   kParentLinkSecret);
    };
    Bytes named;
    now = 1;
    const auto comes = [&](std::uint8_t from, const Datagram& datagram) {
        now += UdpDatagramInput::kStepMs * UdpFrame(named, from, datagram);
    };
    comes(kOther, request(kFirstChildToken, fresh));
    comes(kOther, childLinkData(kFirstChildToken, UdpDatagramInput::kLinkSecretMark, "the first link's"));
    comes(kOther, childLinkData(kFirstChildToken + 1, UdpDatagramInput::kLinkSecretMark, "another token"));
    comes(kOther, childLinkData(kFirstChildToken, kOtherSecret, "another secret"));
    comes(kOther, request(kSecondChildToken, continuing));
    // Every kind of node message the ended link carried (script messages and their
    // acknowledgements, table updates and theirs, lockstep frames, stream traffic).
    const std::uint8_t everyKind[] = {0, 1, 4, 7, 9, 10, 11, 12, 13, 14, 15};
    const auto withKind = [](Datagram datagram, std::uint8_t kind) {
        datagram.push_back(kind);
        datagram.resize(datagram.size() + 7, 0);
        return datagram;
    };
    for (const std::uint8_t kind : everyKind) comes(kOther, withKind(childLinkData(kFirstChildToken, UdpDatagramInput::kLinkSecretMark, ""), kind));
    comes(kOther, childLinkData(kSecondChildToken, kOtherSecret, "late, another secret"));
    comes(kOther, BuildChildProbe(0, kFirstChildToken, 0, 0, 9, UdpDatagramInput::kLinkSecretMark));
    comes(kOther, BuildLeaveNotice(kFirstChildToken, 0, UdpDatagramInput::kLinkSecretMark));
    comes(kOther, childLinkData(kSecondChildToken, UdpDatagramInput::kLinkSecretMark, "the continuing link's"));
    comes(kStranger, request(kSecondChildToken + 2, continuing));
    comes(kStranger, childLinkData(kFirstChildToken, UdpDatagramInput::kLinkSecretMark, "a stranger's"));
    comes(kServer, invite);
    comes(kServer, acceptNaming(kToken, false));
    comes(kServer, parentLinkData(kToken, kParentLinkSecret, "the parent link's"));
    comes(kServer, parentLinkData(kToken, kOtherSecret, "another secret"));
    comes(kServer, parentLinkData(kToken + 1, kParentLinkSecret, "another token"));
    Frame(named, UdpDatagramInput::kRejoin, {});
    const std::uint32_t again = now;
    comes(kServer, invite);
    comes(kServer, acceptNaming(again, true));
    for (const std::uint8_t kind : everyKind) comes(kServer, withKind(parentLinkData(kToken, kParentLinkSecret, ""), kind));
    comes(kServer, parentLinkData(again, kOtherSecret, "late, another secret"));
    comes(kServer, parentLinkData(again, kParentLinkSecret, "the continuing link's"));
    comes(kServer, BuildDisconnectNotice(kToken, false, kParentLinkSecret));
    folder.Write("links-that-continue", named);

    TransportJoinSeeds(folder, session, other);
    // Probes, their answers, relays and introductions, each past its checks and then refused:
    // the target joins, its parent probes it and answers its probe (then a copy of that answer,
    // one echoing a time never sent and an older one); probe times far ahead on both ends; a
    // child's probes of links the target does not hold; a stranger that probed once asks for
    // relays faster than a joining node would; greetings from an endpoint an introduction named
    // (once), again, and from one none named; relay notices from the parent. A datagram whose
    // last byte is a multiple of 4 makes the target probe (kProbeNow).
    Bytes probes;
    now = 1;
    const auto goes = [&](std::uint8_t from, const Datagram& datagram) {
        now += UdpDatagramInput::kStepMs * UdpFrame(probes, from, datagram);
    };
    goes(kServer, invite);
    goes(kServer, accept(kToken, {'o', 'k'}, 0));
    goes(kServer, BuildParentProbe(kToken, 6, kParentLinkSecret));
    goes(kServer, kProbeNow);
    const std::uint32_t probed = now;
    goes(kServer, BuildChildProbeAnswer(kToken, probed, kParentLinkSecret));
    goes(kServer, BuildChildProbeAnswer(kToken, probed, kParentLinkSecret));
    goes(kServer, BuildChildProbeAnswer(kToken, now + 1000, kParentLinkSecret));
    goes(kServer, BuildChildProbeAnswer(kToken, probed - 50, kParentLinkSecret));
    goes(kServer, BuildParentProbe(kToken, 6 + 0x7FFF0000, kParentLinkSecret));
    goes(kServer, BuildParentProbe(kToken, 12000, kParentLinkSecret));
    goes(kServer, BuildParentProbe(kToken, 300, kParentLinkSecret));
    goes(kOther, wholeRequest(21, "hi"));
    goes(kOther, BuildChildProbe(0, 21, 0, 0, 9, UdpDatagramInput::kLinkSecretMark));
    goes(kOther, BuildChildProbe(0, 21, 0, 0, 9 + 0x7FFF0000, UdpDatagramInput::kLinkSecretMark));
    goes(kOther, BuildChildProbe(0, 21, 0, 0, 400, UdpDatagramInput::kLinkSecretMark));
    goes(kOther, BuildChildProbe(0, 22, 0, 0, 500, UdpDatagramInput::kLinkSecretMark));
    goes(kStranger, BuildChildProbe(2, 21, 0, 0, 600, UdpDatagramInput::kLinkSecretMark));
    goes(kStranger, BuildChildProbe(7, 21, 0, 0, 700, UdpDatagramInput::kLinkSecretMark));
    goes(kStranger, BuildJoinProbe(session, 55));
    for (int i = 0; i < 5; ++i) goes(kStranger, BuildRelayRequest(other, 0, 0));
    const EndpointRecord introduced = EndpointRecord::Ipv4(0x7F000001, 7004);
    goes(kServer, BuildEndpointDatagram(PacketKind::Introduction, 0, introduced, kParentLinkSecret));
    goes(4, BuildEndpointDatagram(PacketKind::Introduction, 1, parent, 0));
    goes(4, BuildEndpointDatagram(PacketKind::Introduction, 1, parent, 0));
    goes(6, BuildEndpointDatagram(PacketKind::Introduction, 1, parent, 0));
    for (int i = 0; i < 3; ++i) goes(kServer, BuildRelayNotice(introduced, kParentLinkSecret, 0));
    folder.Write("probes-and-relays", probes);

    // What the target measures comes from what it sent. Joined, and holding a child of its own,
    // it probes both links; each peer answers with echoes of times the target never sent (a minute
    // older than its probe, its last echo and 1 ms), then the honest echo twice (timed once).
    // Each peer then probes it with a time not newer than one taken (refused, so unanswered) and
    // answers the probe that refused probe's datagram made the target send, late and early.
    // Last, the parent ends the link, probes it again (no link, no answer), and the target's join
    // again is turned away while the parent probes the ended attempt. `sent` is the time the
    // target's probe round after a datagram (whose last byte is a multiple of 4) carries.
    Bytes echoes;
    now = 1;
    std::uint32_t sent = 0;
    const auto hears = [&](std::uint8_t from, const Datagram& datagram) {
        now += UdpDatagramInput::kStepMs * UdpFrame(echoes, from, datagram);
        if (datagram.back() % 4 == 0) sent = now;
    };
    hears(kServer, invite);
    hears(kServer, accept(kToken, {'o', 'k'}, 0));
    hears(kOther, wholeRequest(41, "hi"));
    hears(kServer, BuildParentProbe(kToken, 6, kParentLinkSecret));
    hears(kServer, kProbeNow);
    const std::uint32_t parentProbe = sent;
    hears(kServer, BuildChildProbeAnswer(kToken, parentProbe - 60000, kParentLinkSecret));
    hears(kServer, BuildChildProbeAnswer(kToken, parentProbe + 1, kParentLinkSecret));
    hears(kServer, BuildChildProbeAnswer(kToken, parentProbe + 2, kParentLinkSecret));
    hears(kServer, BuildChildProbeAnswer(kToken, parentProbe, kParentLinkSecret));
    hears(kServer, BuildChildProbeAnswer(kToken, parentProbe, kParentLinkSecret));
    hears(kOther, BuildChildProbe(0, 41, 0, 0, 8, UdpDatagramInput::kLinkSecretMark));
    hears(kServer, kProbeNow);
    const std::uint32_t childProbe = sent;
    hears(kOther, BuildParentProbeAnswer(0, 41, childProbe - 60000, UdpDatagramInput::kLinkSecretMark));
    hears(kOther, BuildParentProbeAnswer(0, 41, childProbe + 1, UdpDatagramInput::kLinkSecretMark));
    hears(kOther, BuildParentProbeAnswer(0, 41, childProbe, UdpDatagramInput::kLinkSecretMark));
    hears(kOther, BuildParentProbeAnswer(0, 41, childProbe, UdpDatagramInput::kLinkSecretMark));
    hears(kServer, BuildParentProbe(kToken, 6, kParentLinkSecret));
    hears(kServer, kProbeNow);
    const std::uint32_t afterRefused = sent;
    hears(kOther, BuildChildProbe(0, 41, 0, 0, 8, UdpDatagramInput::kLinkSecretMark));
    hears(kServer, BuildChildProbeAnswer(kToken, afterRefused, kParentLinkSecret));
    hears(kOther, BuildParentProbeAnswer(0, 41, sent, UdpDatagramInput::kLinkSecretMark));
    hears(kServer, BuildChildProbeAnswer(kToken, parentProbe, kParentLinkSecret));
    hears(kServer, BuildDisconnectNotice(kToken, false, kParentLinkSecret));
    hears(kServer, BuildParentProbe(kToken, 1000, kParentLinkSecret));
    Frame(echoes, UdpDatagramInput::kJoinAgain, {});
    const std::uint32_t refusedJoin = now;
    hears(kServer, invite);
    hears(kServer, reject({'n', 'o'}, 0));
    hears(kServer, BuildParentProbe(refusedJoin, 2000, kParentLinkSecret));
    hears(kServer, BuildParentProbe(refusedJoin, 2100, kParentLinkSecret));
    folder.Write("echoes-and-refused-probes", echoes);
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

    // Sequenced sends of both nodes (the first tick sends them) and their peers' answers: each
    // node numbers its sends from 1 (the client's go to its parent, then to child 0, then to
    // child 1). An acknowledgement counts only from the peer sent to: another peer's, a second
    // one and a late one count for nothing. Then sends whose peers leave before answering.
    using Orrery::NetworkNode;
    Bytes sends;
    Frame(sends, NodeFuzzHost::kJoinRequest, request);
    Frame(sends, NodeFuzzHost::kJoinRequest + 1, request);
    Frame(sends, NodeFuzzHost::kJoinAccepted, reply);
    Frame(sends, NodeFuzzHost::kTick, {});
    Frame(sends, NodeFuzzHost::kSendToParent, {});
    Frame(sends, NodeFuzzHost::kSendToChild, {});
    Frame(sends, NodeFuzzHost::kSendToChild + 1, {});
    Frame(sends, NodeFuzzHost::kTick, {});
    Frame(sends, 1, Message(NetworkNode::Ack, 1));
    Frame(sends, 0xFF, Message(NetworkNode::Ack, 1));
    Frame(sends, 0, Message(NetworkNode::Ack, 1));
    Frame(sends, 0, Message(NetworkNode::Ack, 2));
    Frame(sends, 0, Message(NetworkNode::Ack, 1));
    Frame(sends, NodeFuzzHost::kTick, {});
    Frame(sends, 1, Message(NetworkNode::Ack, 2));
    Frame(sends, 1, Message(NetworkNode::Ack, 3));
    Frame(sends, NodeFuzzHost::kTick, {});
    Frame(sends, NodeFuzzHost::kSendToParent, {});
    Frame(sends, NodeFuzzHost::kSendToChild + 1, {});
    Frame(sends, NodeFuzzHost::kTick, {});
    Frame(sends, NodeFuzzHost::kParentLeaves, {});
    Frame(sends, NodeFuzzHost::kChildLeaves + 1, {});
    Frame(sends, 0xFF, Message(NetworkNode::Ack, 4));
    Frame(sends, 1, Message(NetworkNode::Ack, 3));
    Frame(sends, NodeFuzzHost::kTick, {});
    folder.Write("sends-acknowledged", sends);

    // Child 0 and the client's parent leave and come back as the same peers (the links that
    // begin then say so): the ended links' late messages, numbered as before, are neither
    // delivered nor acknowledged, and their table acknowledgements, of versions below the new
    // links' first one, count for nothing, while the new links' own sends and acknowledgements
    // count. Then child 0 comes back as another peer, whose numbers are new.
    using Host = NodeFuzzHost;
    Bytes rejoins;
    Frame(rejoins, Host::kJoinRequest, request);
    Frame(rejoins, Host::kJoinAccepted, reply);
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, 0, Message(NetworkNode::SyncMessage, 7, table));
    Frame(rejoins, 0xFF, Message(NetworkNode::SyncMessage, 3, table));
    Frame(rejoins, 0, Message(NetworkNode::TableAck, 0));
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, Host::kRejoins, {});
    Frame(rejoins, Host::kChildLeaves, {});
    Frame(rejoins, Host::kParentLeaves, {});
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, Host::kJoinRequest, request);
    Frame(rejoins, Host::kJoinAccepted, reply);
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, 0, Message(NetworkNode::SyncMessage, 7, table));
    Frame(rejoins, 0, Message(NetworkNode::SyncMessage, 8, table));
    Frame(rejoins, 0xFF, Message(NetworkNode::SyncMessage, 3, table));
    Frame(rejoins, 0xFF, Message(NetworkNode::SyncMessage, 4, table));
    Frame(rejoins, 0, Message(NetworkNode::TableAck, 0));
    Frame(rejoins, 0xFF, Message(NetworkNode::TableAck, 0));
    Frame(rejoins, 0, Message(NetworkNode::TableAck, 1));
    Frame(rejoins, 0xFF, Message(NetworkNode::TableAck, 1));
    Frame(rejoins, Host::kSendToParent, {});
    Frame(rejoins, Host::kSendToChild, {});
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, 0, Message(NetworkNode::SyncMessage, 7 + Orrery::NetworkLimits::kRejoinSequenceGap, table));
    // Every other kind a link carries meets the continued links too, as the ended ones sent them.
    for (const std::uint8_t kind : {NetworkNode::Ack, NetworkNode::TableUpdate, NetworkNode::InputSessionStart,
                                    NetworkNode::InputFrames, NetworkNode::InputPeerRetired, NetworkNode::StreamRequest,
                                    NetworkNode::StreamHeader, NetworkNode::StreamInput, NetworkNode::StreamEnd}) {
        Frame(rejoins, 0, Message(kind, 7));
        Frame(rejoins, 0xFF, Message(kind, 3));
    }
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, Host::kRejoins, {});
    Frame(rejoins, Host::kChildLeaves, {});
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, Host::kJoinRequest, request);
    Frame(rejoins, Host::kTick, {});
    Frame(rejoins, 0, Message(NetworkNode::SyncMessage, 7, table));
    Frame(rejoins, Host::kTick, {});
    folder.Write("rejoin-meets-the-ended-links", rejoins);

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

    // Tables from two peers against the node's budget of inflated bytes a tick: a table that
    // inflates to half a megabyte, and tables that state 800,000 bytes over a body far too short
    // for that (those are refused before anything is inflated and cost only their own bytes).
    // Kept to one real large table so inputs stay quick.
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

    // Several children's messages that inflate three hundredfold, beside a small message of
    // another child each tick: the node's budget a tick is shared among them.
    const Bytes swollen = PackedTable(
        "local s = \"zzzzzzzzzzzzzzzz\"; while (s.len() < 300000) s += s; return {s = s.slice(0, 300000)}");
    Bytes shared;
    std::uint32_t sequence = 0;
    for (int tick = 0; tick < 4; ++tick) {
        for (std::uint8_t child = 0; child < 3; ++child) {
            for (int i = 0; i < 3; ++i) Frame(shared, child, Message(14, ++sequence, swollen));
        }
        Frame(shared, 3, Message(14, ++sequence, small));
        Frame(shared, 0xFF, Message(14, ++sequence, swollen));
        Frame(shared, 0xEF, {});
    }
    folder.Write("inflating-from-many-peers", shared);

    // A table whose stream has bytes after it (refused aloud, not handed on), from a child and
    // from the parent, then a whole one.
    Bytes trailed = table;
    trailed.insert(trailed.end(), {0, 0x78});
    Bytes trailing;
    Frame(trailing, 1, Message(14, 1, trailed));
    Frame(trailing, 0xFF, Message(14, 1, trailed));
    Frame(trailing, 1, Message(14, 0, trailed));
    Frame(trailing, 0xEF, {});
    Frame(trailing, 1, Message(14, 2, table));
    folder.Write("bytes-after-the-stream", trailing);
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
// leaves (op 10 instead: the nodes' own tables grow); op 3: u16 length and a message as it
// stands.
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
    // Op 10: both nodes' own tables get count string slots of length bytes from "t<first>".
    UpdateOps& OwnGrowth(std::uint16_t first, std::uint16_t count, std::uint8_t length)
    {
        Head(10, 0);
        U16(first);
        U16(count);
        ops_.push_back(length);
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
    // The nodes' own tables: a small change every peer is sent, which child 0 and the client's
    // parent acknowledge; then growth past one message for the peers that hold nothing yet,
    // while child 0 needs only the newer slots; a peer leaves and another acknowledges.
    using Orrery::NetworkNode;
    folder.Write("own-table-outgrows-a-message", UpdateOps()
                                                      .OwnGrowth(0, 8, 20)
                                                      .Whole(0, Message(NetworkNode::TableAck, 8))
                                                      .Whole(0xFF, Message(NetworkNode::TableAck, 8))
                                                      .OwnGrowth(8, 200, 40)
                                                      .OwnGrowth(208, 2, 20)
                                                      .Whole(0, Message(NetworkNode::TableAck, 208))
                                                      .Leave(1)
                                                      .OwnGrowth(0, 1, 30)
                                                      .Whole(2, Message(NetworkNode::TableAck, 211))
                                                      .OwnGrowth(300, 1, 10)
                                                      .Input());
    folder.Write("messages", UpdateOps()
                                 .Whole(3, hero(1).Message())
                                 .Whole(0xFF, TableUpdate(2).Text("name", "other").Message())
                                 .Whole(1, Message(0, 1))
                                 .Input());
    // Damaged bodies from the client's parent and a child, each kind twice (said once a peer,
    // never acknowledged), a whole update after them, and the child's link anew.
    UpdateOps damaged;
    for (int round = 0; round < 2; ++round) {
        for (const NetTest::DamagedTableUpdate& update : NetTest::DamagedTableUpdates()) {
            damaged.Whole(0xFF, Message(NetworkNode::TableUpdate, 9, update.body));
            damaged.Whole(1, Message(NetworkNode::TableUpdate, 9, update.body));
        }
    }
    const Bytes cut = NetTest::DamagedTableUpdates().front().body;
    folder.Write("damaged-bodies",
                 damaged.Whole(0xFF, hero(10).Message()).Leave(1).Whole(1, Message(NetworkNode::TableUpdate, 9, cut)).Input());
    // Raw data the target packs under a wrong stated length, or without its end marker.
    Bytes unended = hero(6).Raw();
    unended.pop_back();
    UpdateOps misstated;
    const auto rawLength = static_cast<std::uint16_t>(hero(6).Raw().size());
    for (const std::uint16_t stated : {std::uint16_t{0}, std::uint16_t{4}, static_cast<std::uint16_t>(rawLength + 1),
                                       static_cast<std::uint16_t>(rawLength - 1), std::uint16_t{0xFFFF}})
        misstated.MisstatedRaw(0, hero(6).Raw(), stated);
    // Bodies of about a hundred bytes that inflate to 65,533 (32,764 entries of no name and no
    // value), a new version each from a child and from the parent, and copies of a version taken.
    const auto swollen = [](std::uint32_t version) {
        TableUpdate update(version);
        for (int i = 0; i < 32764; ++i) update.Valueless("");
        return update.Message();
    };
    UpdateOps inflating;
    for (std::uint32_t version = 1; version <= 6; ++version) {
        inflating.Whole(1, swollen(version));
        inflating.Whole(0xFF, swollen(version));
    }
    inflating.Whole(1, swollen(6)).Whole(1, swollen(5)).Whole(2, hero(1).Message());
    folder.Write("inflating-far-past-their-size", inflating.Input());
    // Updates that state 65,535 bytes over a stream of four, each a new version: each is paid
    // at what it states before it is found damaged (it is never inflated), so a peer that sends
    // them fast spends what its share of the node's reading saved and the rest are left unread,
    // a whole update among them too; from a child and from the client's parent.
    const Bytes overstated = {0xFF, 0xFF, 0x78, 0x9C, 0x03, 0x00};
    UpdateOps overdrawn;
    const std::uint32_t past = Orrery::TableReadBudget::kPeerBytesSaved / 0xFFFF + 8;
    for (std::uint32_t version = 1; version <= past; ++version) {
        overdrawn.Whole(1, Message(NetworkNode::TableUpdate, version, overstated));
        overdrawn.Whole(0xFF, Message(NetworkNode::TableUpdate, version, overstated));
    }
    overdrawn.Whole(1, hero(past + 1).Message()).Whole(0xFF, hero(past + 1).Message());
    folder.Write("past-the-read-budget", overdrawn.Input());
    // Three of the server's children overdraw together: two spend all the node saved, so the
    // third's reads are refused by the node's own budget before its share runs out.
    UpdateOps overdrawnByThree;
    for (std::uint32_t version = 1; version <= past; ++version) {
        for (const std::uint8_t peer : {1, 2, 3})
            overdrawnByThree.Whole(peer, Message(NetworkNode::TableUpdate, version, overstated));
    }
    for (const std::uint8_t peer : {1, 2, 3})
        overdrawnByThree.Whole(peer, hero(past + 1).Message());
    folder.Write("past-the-node-read-budget", overdrawnByThree.Input());
    folder.Write("misstated-and-unended", misstated.Raw(0, unended).Raw(0xFF, unended).Raw(0, hero(7).Raw()).Input());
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
        {"archive_open", ArchiveIndex},
    };
    return sets;
}

}  // namespace Seeds
