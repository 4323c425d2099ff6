#include "network/transport/UDP.h"
#include "tests/fuzz/udp_datagram/UdpDatagramInput.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// A link that goes nowhere: what the transport sends is dropped.
class NullLink final : public Host::DatagramLink {
public:
    std::uint16_t Open(std::uint16_t, ReceiveHandler) override { return 7320; }
    void RunReceive() override {}
    void StopReceive() override {}
    bool Send(const Host::Ipv4Endpoint&, const std::uint8_t*, std::size_t) override { return true; }
    void Close() override {}
};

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
// new join's token. kFromManyPorts sends one datagram from many ports. The owner answers a
// request of 5 bytes (modulo 8) never, an even one with an acceptance, the rest with a refusal.
// The join records must stay within their cap. The node's allowances of repeated answers and of
// requests are small, so that three slots and a few ports can spend them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t now = 1;
    GX4::UDP::Options options;
    options.link = std::make_shared<NullLink>();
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
        const std::uint16_t port = static_cast<std::uint16_t>(7000 + sender);
        udp.Dispatch(GX4::EndpointRecord::Ipv4(0x7F000001, port), data + at - length, length);
        now += UdpDatagramInput::kStepMs;
        if (data[at - 1] % 4 == 0) udp.ProbeRound();
        udp.SessionStep();
        if (udp.JoinRecordCount() > 8) __builtin_trap();
    }
    return 0;
}
