#include "core/files/ByteCursor.h"
#include "network/transport/UDP.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A link that goes nowhere: what the transport sends is dropped, but for what a joiner that hears
// at its address, or a node the target asked, would read from it: the last address check sent to
// each port, and the secret the target's own attempt showed each port.
class NullLink final : public Host::DatagramLink {
public:
    std::uint16_t Open(std::uint16_t, ReceiveHandler) override { return 7320; }
    void RunReceive() override {}
    void StopReceive() override {}
    bool Send(const Host::Ipv4Endpoint& to, const std::uint8_t* d, std::size_t n) override
    {
        if (n == GX4::kAddressCheckBytes && d[0] == static_cast<std::uint8_t>(GX4::PacketKind::AddressCheck)) {
            checks[to.port] = GX4::ReadAddressCheck(d);
        } else if (n == GX4::kJoinProbeBytes && d[0] == static_cast<std::uint8_t>(GX4::PacketKind::JoinProbe)) {
            shown[to.port] = GX4::ReadProbeProof(d).attemptSecret;
        } else if (n >= GX4::kRequestHeaderBytes && d[0] == static_cast<std::uint8_t>(GX4::PacketKind::RequestFragment)) {
            shown[to.port] = GX4::ReadJoinClaim(d).proof.attemptSecret;
        } else if (n >= GX4::kAcceptHeaderBytes && d[0] == static_cast<std::uint8_t>(GX4::PacketKind::AcceptFragment)) {
            linkSecrets[to.port] = GX4::ReadAcceptedLinkSecret(d);
        }
        return true;
    }
    void Close() override {}

    std::map<std::uint16_t, GX4::JoinProof> checks;
    std::map<std::uint16_t, std::uint64_t> shown;
    std::map<std::uint16_t, std::uint64_t> linkSecrets;  // given each port in the target's acceptances
};

// Where a datagram of `kind` carries the attempt's secret; 0 for kinds that carry none.
std::size_t SecretOffset(std::uint8_t kind)
{
    switch (static_cast<GX4::PacketKind>(kind)) {
    case GX4::PacketKind::JoinProbe: return 24;
    case GX4::PacketKind::RequestFragment: return 36;
    case GX4::PacketKind::AcceptFragment: return 48;
    case GX4::PacketKind::RejectFragment: return 16;
    case GX4::PacketKind::JoinRedirect: return 148;
    case GX4::PacketKind::AddressCheck: return 8;
    default: return 0;
    }
}

// Where an answer to the target's own join carries the secret the target showed its sender; 0 for
// kinds that carry none.
std::size_t OwnSecretOffset(std::uint8_t kind)
{
    switch (static_cast<GX4::PacketKind>(kind)) {
    case GX4::PacketKind::JoinInvite: return 1;
    case GX4::PacketKind::Introduction: return 32;
    default: return SecretOffset(kind);
    }
}

// Where a child's datagram of `size` bytes carries a link's secret (a request the one it claims);
// 0 for the rest.
std::size_t ChildSecretOffset(std::uint8_t kind, std::size_t size)
{
    switch (static_cast<GX4::PacketKind>(kind)) {
    case GX4::PacketKind::ChildProbe: return size == GX4::kChildProbeBytes ? 20 : 0;
    case GX4::PacketKind::ParentProbeAnswer:
    case GX4::PacketKind::LeaveNotice: return size == GX4::kProbeBytes ? 12 : 0;
    case GX4::PacketKind::ChildLinkData: return size >= GX4::kChildLinkDataHeader ? 6 : 0;
    case GX4::PacketKind::RequestFragment: return size >= GX4::kRequestHeaderBytes ? 56 : 0;
    default: return 0;
    }
}

// Answers every request, so fuzzed fragments can also reach connected slots. As a node does, it
// asks the transport whether each link that begins continues an ended one: the slot a continued
// child link ran on is one of the transport's.
class Accepting final : public GX4::IUDPReceiveCallback {
public:
    GX4::UDP* udp = nullptr;
    void OnConnectRequest(std::uint32_t i, std::uint32_t, const std::uint8_t* d, std::uint32_t n) override
    {
        if (n % 8 == 5) {
            return;  // left to wait, so that a new attempt or a leave can end it unanswered
        }
        if (n % 2 == 0) {
            if (const std::optional<std::uint32_t> continued = udp->ChildContinues(i); continued && *continued >= udp->ChildCount())
                __builtin_trap();
            udp->AcceptChild(i, 1, d, static_cast<std::int32_t>(n));
        } else {
            udp->RejectChild(i, 2, d, static_cast<std::int32_t>(n));
        }
    }
    void OnDisconnectChild(std::uint32_t) override {}
    void OnReceiveFromChild(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    void OnConnectComplete(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t) override
    {
        // A link that continues must have one to continue.
        if (udp->ParentContinues() && udp->IsParentDisconnected() != 0) __builtin_trap();
    }
    void OnConnectReject(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    void OnDisconnectParent() override {}
    void OnReceiveFromParent(const std::uint8_t*, std::uint32_t) override {}
};

}  // namespace

// Input: a series of datagrams, each [sender port byte][u16 length][bytes], into a transport of
// three slots that is joining 127.0.0.1:7000 (sender byte 0) with the token 1, the clock's reading
// when it connects; sender byte b is port 7000 + b, and the clock moves 50 ms a datagram. Some
// sender bytes name what the owner does instead (their bytes are not read): kRejoin calls
// Reconnect, kJoinAgain calls Connect to the same server; both take the clock's reading as the
// new join's token. kFromManyPorts sends one datagram from many ports; kProven sends a join probe
// or request that echoes the target's last address check to its sender, kAnswering an answer to
// the target's join that carries the secret its attempt showed the sender. The owner answers a
// request of 5 bytes (modulo 8) never, an even one with an acceptance, the rest with a refusal.
// The join records must stay within their cap. The node's allowances of repeated answers and of
// requests are small, so that three slots and a few ports can spend them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t now = 1;
    GX4::UDP::Options options;
    const auto link = std::make_shared<NullLink>();
    options.link = link;
    options.clock = [&now] { return now; };
    options.tokens = [&now] { return now; };
    options.threads = false;
    options.timing.fragmentPauseMs = 0;
    options.timing.joinRecordLimit = 8;
    options.timing.answerRepeatsSavedPerNode = 2;
    options.timing.requestsSavedPerNode = 4;
    Accepting callback;
    GX4::UDP udp(options);
    callback.udp = &udp;
    udp.SetReceiveCallback(&callback);
    udp.Open(3, 0, nullptr);
    udp.Connect("127.0.0.1", 7000, "fuzz", 4);
    // Its first join probe goes out before any datagram comes, as a joining node's does: what
    // answers the join carries the secret that probe carried.
    udp.SessionStep();
    std::size_t at = 0;
    while (at + 3 <= size) {
        const std::uint8_t sender = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        at += 3 + length;
        if (sender == UdpDatagramInput::kRejoin) {
            udp.Reconnect();
            continue;
        }
        if (sender == UdpDatagramInput::kJoinAgain) {
            udp.Connect("127.0.0.1", 7000, "fuzz", 4);
            continue;
        }
        if (sender == UdpDatagramInput::kFromManyPorts) {
            const std::uint8_t* datagram = data + at - length;
            for (std::uint32_t p = 0; length > 0 && p < datagram[0]; ++p) {
                const auto port = static_cast<std::uint16_t>(UdpDatagramInput::kManyPortsBase + p);
                udp.Dispatch(GX4::EndpointRecord::Ipv4(0x7F000001, port), datagram + 1, length - 1);
                now += 1;
                if (udp.JoinRecordCount() > 8) __builtin_trap();
            }
            continue;
        }
        std::uint16_t port = static_cast<std::uint16_t>(7000 + sender);
        std::vector<std::uint8_t> patched;
        if ((sender == UdpDatagramInput::kProven || sender == UdpDatagramInput::kAnswering) && length >= 2) {
            const std::uint8_t* framed = data + at - length;
            port = static_cast<std::uint16_t>(7000 + framed[0]);
            patched.assign(framed + 1, framed + length);
            const std::size_t secretAt =
                sender == UdpDatagramInput::kProven ? SecretOffset(patched[0]) : OwnSecretOffset(patched[0]);
            if (sender == UdpDatagramInput::kProven && secretAt != 0 && patched.size() >= secretAt + 20) {
                // Only the ticket: a datagram of another attempt echoes a ticket that is not its own.
                if (const auto check = link->checks.find(port); check != link->checks.end()) {
                    GX4::StoreU32(patched.data() + secretAt + 8, check->second.ticket.issuedAt);
                    GX4::StoreU64(patched.data() + secretAt + 12, check->second.ticket.mac);
                }
            } else if (sender == UdpDatagramInput::kAnswering && secretAt != 0 && patched.size() >= secretAt + 8) {
                GX4::StoreU64(patched.data() + secretAt, link->shown[port]);
            }
        }
        if (patched.empty()) patched.assign(data + at - length, data + at);
        // The mark stands for the secret of the link the target gave this port.
        if (const std::size_t secretAt = patched.empty() ? 0 : ChildSecretOffset(patched[0], patched.size());
            secretAt != 0 && GX4::LoadU64(patched.data() + secretAt) == UdpDatagramInput::kLinkSecretMark) {
            if (const auto given = link->linkSecrets.find(port); given != link->linkSecrets.end())
                GX4::StoreU64(patched.data() + secretAt, given->second);
        }
        udp.Dispatch(GX4::EndpointRecord::Ipv4(0x7F000001, port), patched.data(), patched.size());
        now += UdpDatagramInput::kStepMs;
        if (data[at - 1] % 4 == 0) udp.ProbeRound();
        udp.SessionStep();
        if (udp.JoinRecordCount() > 8) __builtin_trap();
    }
    return 0;
}
