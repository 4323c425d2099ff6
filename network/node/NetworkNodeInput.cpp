// Lockstep input of a node: the match sessions, SyncInput and the receipt of the input kinds.

#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkNode.h"

#include "core/files/LittleEndian.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Sqrat.h"
#include "core/system/ISystem.h"
#include "engine/input/InputRecorder.h"
#include "network/node/ScriptInstance.h"

#include <algorithm>
#include <string>

namespace Orrery {

namespace {

using Frames = NodeMessages::FramesFields;
using SessionStart = NodeMessages::SessionStartFields;
using PeerRetired = NodeMessages::PeerRetiredFields;

}  // namespace

void NetworkNode::BeginSyncInput(const Sqrat::Object& deviceObject, int deviceCount, bool flag)
{
    if (deviceCount < 1 || deviceCount > 255) {
        throw Sqrat::Exception("BeginSyncInput: the device count must be 1 to 255");
    }
    HSQUIRRELVM v = *system->GetVM();
    const std::uint32_t serverId = hasParent_ ? 0 : NextInputSessionId();
    StepCounter() = 0;
    auto session = std::make_shared<NetworkInputSession>();
    session->Init(v, static_cast<std::uint32_t>(deviceCount), flag, deviceObject.GetObject(), device);
    recorder = ScriptInstance(v, session->recorder);

    // The session keeps the transport it was begun on.
    const std::shared_ptr<GX4::IUDP> transport = transport_;
    if (hasParent_) {
        session->AddPeer(
            [transport](const std::uint8_t* data, std::uint32_t size) {
                if (transport) transport->SendToParent(data, size);
            },
            [transport] { return transport ? transport->GetParentDelay() : 0u; });
    } else {
        for (std::uint32_t k = 0; k + 1 < static_cast<std::uint32_t>(deviceCount); ++k) {
            auto& peer = session->AddPeer(
                [transport, k](const std::uint8_t* data, std::uint32_t size) {
                    if (transport) transport->SendToChild(k, data, size);
                },
                [transport, k] { return transport ? transport->GetChildDelay(k) : 0u; });
            session->peerOfDevice[k + 1] = static_cast<std::uint8_t>(k);
            // More than two players: every child also gets the others' words from the server.
            if (deviceCount > 2) peer.held = std::vector<std::atomic<std::uint32_t>>(static_cast<std::size_t>(deviceCount));
        }
        session->Start(0, serverId);
    }

    const auto current = currentInput.load();
    if (current != previousInput.load()) {
        // A match of a parent that has gone can never be asked about again.
        previousInput = current && OfPresentParent(*current) ? current : nullptr;
        if (current) current->Leave();
    }
    currentInput = session;
}

bool NetworkNode::SyncInput()
{
    const auto session = currentInput.load();
    if (!session) return !hasParent_;
    if (session->id == 0 || !OfPresentParent(*session)) return false;
    int& steps = StepCounter();
    if (steps > 0) {
        --steps;
        return steps > 0;
    }
    if (!hasParent_ && !session->AnnounceStart()) return false;
    session->Exchange();
    const std::uint32_t available = session->FramesAvailable();
    if (available == 0) {
        steps = 0;
        return false;
    }
    steps = std::max(static_cast<int>(available) - 1, 1);
    return true;
}

void NetworkNode::SetLocalInputDevice(const Sqrat::Object& deviceObject)
{
    if (const auto session = currentInput.load()) session->SetLocalDevice(*system->GetVM(), deviceObject.GetObject());
}

bool NetworkNode::OfPresentParent(const NetworkInputSession& session)
{
    return !hasParent_ || session.NumberedOn(parentLink_.Peer());
}

void NetworkNode::ReceiveInputSessionStart(const std::uint8_t* data, std::uint32_t size)
{
    if (size < SessionStart::kBytes) return;
    const std::uint32_t id = GX4::LoadU32(data + SessionStart::kIdAt);
    const std::uint8_t count = data[SessionStart::kDeviceCountAt];
    const std::uint8_t index = data[SessionStart::kReceiverIndexAt];
    if (const auto previous = previousInput.load(); previous && OfPresentParent(*previous) && previous->id == id) return;
    const auto session = currentInput.load();
    if (!session || id == 0 || session->id != 0) return;
    if (count != session->deviceCount) {
        // Played with another number of players, every step would differ from the parent's.
        if (!session->shapeRefused.exchange(true)) {
            ReportScriptError("network BeginSyncInput",
                              "the parent's match " + std::to_string(id) + " has " + std::to_string(count) +
                                  " devices, this node's " + std::to_string(session->deviceCount) +
                                  "; the match is refused");
        }
        // The parent hears it as its peer retiring from the match, at each of its announcements.
        if (index != 0) {
            std::uint8_t retired[PeerRetired::kBytes] = {InputPeerRetired};
            GX4::StoreU32(retired + PeerRetired::kIdAt, id);
            GX4::StoreU32(retired + PeerRetired::kPeerAt, index - 1u);
            Transmit(kParent, retired, sizeof retired);
        }
        return;
    }
    // Device 0 is the server's; an index beyond the match would record into nothing.
    if (index == 0 || index >= session->deviceCount) return;
    session->Start(index, id, parentLink_.Peer());
}

void NetworkNode::ReceiveInputFrames(int from, const std::uint8_t* data, std::uint32_t size)
{
    if (size < Frames::kFixedBytes) return;
    const std::uint32_t id = GX4::LoadU32(data + Frames::kIdAt);
    if (id == 0) return;
    // The previous match's last steps are owed under the same rules as the current match's.
    for (const auto& session : {currentInput.load(), previousInput.load()}) {
        if (session && session->id == id && OfPresentParent(*session)) {
            session->ReceiveFrames(data, size, from == kParent ? -1 : from, [this, from] { return TakeAnswer(from); });
            return;
        }
    }
}

void NetworkNode::ReceiveInputPeerRetired(int from, const std::uint8_t* data, std::uint32_t size)
{
    if (size < PeerRetired::kBytes) return;
    const auto session = currentInput.load();
    const std::uint32_t peer = GX4::LoadU32(data + PeerRetired::kPeerAt);
    if (!session || !OfPresentParent(*session) || session->id != GX4::LoadU32(data + PeerRetired::kIdAt) ||
        peer >= session->peers.size()) {
        return;
    }
    // A child speaks only for itself: its peer on a server is the one of its own slot.
    if (from != kParent && peer != static_cast<std::uint32_t>(from)) return;
    NetworkInputSession::Peer& retired = *session->peers[peer];
    retired.acknowledged = NetworkInputSession::kRetired;
    // A child sends it when it refuses the match: without its words the match never steps.
    if (!retired.retiredTold.exchange(true)) {
        const std::string who = hasParent_ ? std::string("the parent") : "child " + std::to_string(peer);
        ReportScriptError("network SyncInput", who + " refused match " + std::to_string(session->id.load()) +
                                                   " (it plays another number of devices); the match cannot step without it");
    }
}

bool NetworkNode::EndSyncInput()
{
    if (const auto session = currentInput.load()) session->EndPlay();
    return true;
}

}  // namespace Orrery
