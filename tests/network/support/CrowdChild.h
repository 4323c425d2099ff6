#pragma once

#include "core/files/ByteCursor.h"
#include "network/transport/EndpointRecord.h"
#include "network/transport/SessionId.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/network/support/RawPeer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace NetTest {

// An honest child of a server of 127.0.0.1 written straight on a socket, as a small program of
// another kind would join: until accepted it sends, each join pause, a report that it was
// greeted (naming itself), a join probe and its whole request, each echoing the newest address
// check the server sent it; it answers each of the server's probes with the probe's time and
// probes the server once a probe round with its own clock.
// `flood`, when given, runs on the child's own thread every few milliseconds once it is accepted
// and may send what it likes (its link's slot and token given). Threads: construct and destroy on
// the test's thread; the child works on two threads of its own.
class CrowdChild {
public:
    using Flood = std::function<void(RawPeer& self, const Host::Ipv4Endpoint& server, std::uint8_t slot, std::uint32_t token,
                                     std::uint64_t secret)>;

    CrowdChild(std::uint16_t serverPort, const GX4::SessionId& session, std::uint32_t token,
               std::uint32_t probeRoundMs = 1000, Flood flood = nullptr)
        : server_{Host::kLoopbackAddress, serverPort},
          token_(token),
          probeRoundMs_(probeRoundMs),
          flood_(std::move(flood)),
          session_(session),
          peer_([this](RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes) {
              Heard(self, from, bytes);
          })
    {
        report_ = GX4::BuildEndpointDatagram(GX4::PacketKind::Introduction,
                                             static_cast<std::uint8_t>(GX4::IntroductionStep::Report),
                                             GX4::EndpointRecord::Ipv4(Host::kLoopbackAddress, peer_.Port()), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~CrowdChild()
    {
        stop_ = true;
        thread_.join();
    }
    CrowdChild(const CrowdChild&) = delete;
    CrowdChild& operator=(const CrowdChild&) = delete;

    bool Accepted() const { return accepted_; }
    // The secret its attempt shows the server.
    std::uint64_t Secret() const { return 0xC20BDull ^ token_; }
    // Probes of the server this child answered.
    int Answered() const { return answered_; }
    RawPeer& Peer() { return peer_; }

private:
    using Clock = std::chrono::steady_clock;

    void Run()
    {
        auto nextJoin = Clock::now();
        auto nextProbe = Clock::now();
        while (!stop_) {
            const auto now = Clock::now();
            if (!accepted_ && now >= nextJoin) {
                GX4::JoinClaim claim;
                {
                    std::lock_guard guard(proofLock_);
                    claim.proof = proof_;
                }
                peer_.Send(server_, report_);
                peer_.Send(server_, GX4::BuildJoinProbe(session_, token_, claim.proof));
                peer_.Send(server_, GX4::BuildRequestFragment(session_, token_, 0, GX4::FragmentAt(0, 0), 0, nullptr, claim));
                nextJoin = now + std::chrono::milliseconds(128);
            }
            if (accepted_ && now >= nextProbe) {
                peer_.Send(server_, GX4::BuildChildProbe(static_cast<std::uint8_t>(slot_.load()), token_, 0, 0, RawPeer::ClockMs(),
                                                         linkSecret_));
                nextProbe = now + std::chrono::milliseconds(probeRoundMs_);
            }
            if (accepted_ && flood_) flood_(peer_, server_, static_cast<std::uint8_t>(slot_.load()), token_, linkSecret_);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    void Heard(RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes)
    {
        if (bytes.empty() || !(from == server_)) return;
        const auto kind = static_cast<GX4::PacketKind>(bytes[0]);
        if (kind == GX4::PacketKind::AddressCheck && bytes.size() == GX4::kAddressCheckBytes &&
            GX4::LoadU32(bytes.data() + 4) == token_) {
            const GX4::JoinProof proof = GX4::ReadAddressCheck(bytes.data());
            std::lock_guard guard(proofLock_);
            if (proof.attemptSecret == proof_.attemptSecret) proof_ = proof;
        } else if (kind == GX4::PacketKind::AcceptFragment && bytes.size() >= GX4::kAcceptHeaderBytes &&
            GX4::LoadU32(bytes.data() + 4) == token_) {
            slot_ = bytes[1];
            linkSecret_ = GX4::ReadAcceptedLinkSecret(bytes.data());
            accepted_ = true;
        } else if (kind == GX4::PacketKind::ParentProbe && bytes.size() == GX4::kProbeBytes &&
                   GX4::LoadU32(bytes.data() + 4) == token_) {
            self.Send(from, GX4::BuildParentProbeAnswer(static_cast<std::uint8_t>(slot_.load()), token_,
                                                        GX4::LoadU32(bytes.data() + 8), linkSecret_));
            ++answered_;
        }
    }

    const Host::Ipv4Endpoint server_;
    const std::uint32_t token_;
    const std::uint32_t probeRoundMs_;
    const Flood flood_;
    const GX4::SessionId session_;
    std::mutex proofLock_;
    GX4::JoinProof proof_{Secret(), {}};  // the attempt's secret; the ticket once checked
    GX4::Datagram report_;
    std::atomic<bool> accepted_{false};
    std::atomic<int> slot_{0};
    std::atomic<std::uint64_t> linkSecret_{0};  // set before accepted_
    std::atomic<int> answered_{0};
    std::atomic<bool> stop_{false};
    RawPeer peer_;  // its thread calls Heard until it is gone
    std::thread thread_;
};

}  // namespace NetTest
