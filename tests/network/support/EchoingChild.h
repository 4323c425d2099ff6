#pragma once

#include "core/files/ByteCursor.h"
#include "network/transport/TransportDatagrams.h"
#include "tests/network/support/RawPeer.h"
#include "tests/support/TimingFactor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace NetTest {

// A child written straight on a socket of 127.0.0.1: it joins a server of 127.0.0.1 and answers
// each of the server's probes with the echoes `forge` makes of the probe's time (honest or not),
// then probes the server back with its own clock so the link stays. Test thread, except `forge`,
// which runs on the child's receive thread.
class EchoingChild {
public:
    using Forge = std::function<std::vector<std::uint32_t>(std::uint32_t probeTime)>;

    explicit EchoingChild(Forge forge)
        : forge_(std::move(forge)),
          peer_([this](RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes) {
              Heard(self, from, bytes);
          })
    {
    }

    // Sends its request, then `between` (50 ms of sleep when null; a test of a script server ticks
    // its engine), again until the server accepts it; whether it did within `limit`. Each request
    // echoes the newest ticket the server sent for the attempt, as a joiner that hears does.
    bool Join(std::uint16_t serverPort, const GX4::SessionId& session, std::chrono::milliseconds limit,
              const std::function<void()>& between = nullptr)
    {
        const auto until = std::chrono::steady_clock::now() + TestSupport::Scaled(limit);
        while (!accepted_ && std::chrono::steady_clock::now() < until) {
            GX4::JoinClaim claim;
            {
                std::lock_guard guard(proofLock_);
                claim.proof = proof_;
            }
            peer_.Send({Host::kLoopbackAddress, serverPort},
                       GX4::BuildRequestFragment(session, kToken, 0, GX4::FragmentAt(0, 0), 0, nullptr, claim));
            if (between) {
                between();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return accepted_;
    }

private:
    static constexpr std::uint32_t kToken = 0x00ABC001;

    void Heard(RawPeer& self, const Host::Ipv4Endpoint& from, const std::vector<std::uint8_t>& bytes)
    {
        if (bytes.empty()) return;
        if (bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::AddressCheck) && bytes.size() == GX4::kAddressCheckBytes &&
            GX4::LoadU32(bytes.data() + 4) == kToken) {
            std::lock_guard guard(proofLock_);
            proof_ = GX4::ReadAddressCheck(bytes.data());
        } else if (bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::AcceptFragment) && bytes.size() >= GX4::kAcceptHeaderBytes) {
            index_ = bytes[1];
            accepted_ = true;
        } else if (bytes[0] == static_cast<std::uint8_t>(GX4::PacketKind::ParentProbe) && bytes.size() == GX4::kProbeBytes) {
            const std::uint32_t token = GX4::LoadU32(bytes.data() + 4);
            const std::uint64_t secret = GX4::ReadLinkSecret(GX4::PacketKind::ParentProbe, bytes.data());
            const auto index = static_cast<std::uint8_t>(index_.load());
            for (const std::uint32_t echo : forge_(GX4::LoadU32(bytes.data() + 8))) {
                self.Send(from, GX4::BuildParentProbeAnswer(index, token, echo, secret));
            }
            self.Send(from, GX4::BuildChildProbe(index, token, 0, 0, RawPeer::ClockMs(), secret));
        }
    }

    Forge forge_;
    std::mutex proofLock_;
    GX4::JoinProof proof_{0x5EC2E7ull, {}};
    std::atomic<bool> accepted_{false};
    std::atomic<int> index_{0};
    RawPeer peer_;  // last: its thread calls Heard until it is gone
};

}  // namespace NetTest
