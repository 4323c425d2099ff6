#pragma once

#include "core/script/bind/Object.h"
#include "network/node/NodeMessages.h"
#include "platform/input/IInputDevice.h"

#include <squirrel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Orrery {

class InputRecorder;
class InputSingle;

// One lockstep match as a node sees it: a recorder that plays every player's words through one
// device object each, the local device whose word this node records, and the peers that send
// the other players' words. Threads: Init, Start on the server, Exchange, EndPlay,
// FramesAvailable and AnnounceStart on the game thread; receipt (Start on a client, the Receive*
// calls and ResendToPeer, a server's relay of a child's new words to the others, and the answers
// to a peer's frames once the game stopped exchanging) on the transport's receive thread. The
// fields both threads touch are atomic; the words go through the recorder's lock; each thread
// builds its messages in its own buffer.
class NetworkInputSession {
public:
    static constexpr std::uint32_t kFrameWords = 5;
    static constexpr std::uint32_t kFrameHeaderBytes = NodeMessages::FramesFields::kFixedBytes;
    // Written into a retired peer's acknowledged count: it never holds recording back again.
    static constexpr std::uint32_t kRetired = 0xFFFFFF00;

    struct Peer {
        std::atomic<std::uint32_t> sessionId{0};
        std::atomic<std::uint32_t> acknowledged{0};
        std::function<void(const std::uint8_t*, std::uint32_t)> send;
        std::function<std::uint32_t()> delay;
        // What the peer holds of every device (kept on a server of more than two players, which
        // relays the other players' words).
        std::vector<std::atomic<std::uint32_t>> held;
        // Receive thread: words refused for running too far ahead have been reported (once a
        // peer).
        std::atomic<bool> refusedAhead{false};
        // The peer has said it does not play this match (reported once).
        std::atomic<bool> retiredTold{false};
    };

    // After the game stopped exchanging for this long (or said EndSyncInput), the peers' frames
    // are answered from the receive thread, as often as the node's pace of answers to that peer
    // allows.
    static constexpr std::int64_t kStoppedAfterMs = 100;

    // Creates the recorder and one playback device per player; deviceArray becomes the script
    // array of those devices.
    void Init(HSQUIRRELVM v, std::uint32_t count, bool flag, const HSQOBJECT& deviceObject, Sqrat::Object& deviceArray);
    void SetLocalDevice(HSQUIRRELVM v, const HSQOBJECT& deviceObject);
    Peer& AddPeer(std::function<void(const std::uint8_t*, std::uint32_t)> send, std::function<std::uint32_t()> delay);
    // parentPeer: on a client, the generation of the link to the parent that numbered the match.
    void Start(std::uint8_t localIndex, std::uint32_t id, std::uint32_t parentPeer = 0);
    // Server: tells every peer that has not yet sent frames of this session about it; true when
    // none needed telling.
    bool AnnounceStart();
    void Exchange();
    // EndSyncInput: the game plays no more steps of this match.
    void EndPlay() { playEnded_ = true; }
    // The game has begun another match: this one's devices end, and its peers' frames are still
    // answered as after EndSyncInput, though no more of their words are kept.
    void Leave();
    std::uint32_t FramesAvailable();
    void ResendToPeer(std::uint32_t senderIndex);
    // Ends every device's playback in the recorder.
    void EndDevices();

    // The largest half-delay over the peers in 16 ms steps, rounded up: how far the local words
    // may run ahead of their playback.
    std::uint32_t Lead() const;
    std::uint32_t Written(std::uint32_t device) const;
    std::uint32_t Played(std::uint32_t device) const;

    // Receipt of an InputFrames message whose id is this session's; fromChild is the child slot
    // on a server and -1 on a client. False when the message is not for this session's shape
    // (it is then dropped whole). A match the game has left only answers. An answer goes only
    // when takeAnswer (the node's pace of answers to the sender) says so.
    bool ReceiveFrames(const std::uint8_t* data, std::uint32_t size, int fromChild,
                       const std::function<bool()>& takeAnswer);
    // Whether an InputFrames message could belong to this session and sender.
    bool FramesFit(const std::uint8_t* data, std::uint32_t size, int fromChild) const;
    std::uint32_t FrameBytes() const { return NodeMessages::FramesFields::Bytes(deviceCount); }
    // Client: whether the match was numbered by the parent at the other end of the link's
    // generation `presentPeer` (a parent started again numbers its matches afresh, so the number
    // alone no longer tells its matches from an earlier parent's). A match not started yet is no
    // parent's.
    bool NumberedOn(std::uint32_t presentPeer) const { return id == 0 || parentPeer == presentPeer; }

    std::atomic<std::uint32_t> id{0};
    std::atomic<std::uint8_t> localIndex{0};
    // Client: the generation of the parent link the match was started on (set before id).
    std::atomic<std::uint32_t> parentPeer{0};
    // Client: a start of another shape than this session's has been refused (said once).
    std::atomic<bool> shapeRefused{false};
    std::uint8_t deviceCount = 0;
    std::shared_ptr<GX4::IInputDevice> localDevice;
    bool flag = false;
    std::vector<std::shared_ptr<InputSingle>> devices;
    std::shared_ptr<InputRecorder> recorder;
    std::vector<std::uint8_t> peerOfDevice;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::uint8_t> frameBuffer;
    std::vector<std::uint8_t> resendBuffer;

private:
    // An InputFrames message of device's words up to hi (at most five), with every device's
    // count and hi in device's place.
    void WriteFrames(std::vector<std::uint8_t>& buffer, std::uint32_t device, std::uint32_t hi);
    // Server of more than two players: the other players' words the peer lacks, built in buffer.
    void Relay(Peer& peer, std::uint32_t peerDevice, std::vector<std::uint8_t>& buffer);
    // Receive thread: once the game has stopped exchanging, what the sender of a frame lacks.
    void AnswerAfterPlay(Peer& peer, std::uint8_t sender, const std::function<bool()>& takeAnswer);
    // Whether the game has stopped exchanging: EndSyncInput, or no exchange for a while.
    bool PlayStopped(std::int64_t now) const;
    // Receive thread, server of more than two players: device's new words to the other children.
    void RelayReceived(std::uint32_t device);
    void SendOnTwoHopPath(Peer& peer, const std::vector<std::uint8_t>& buffer);
    std::vector<std::uint8_t> relayBuffer_;          // game thread
    std::vector<std::uint8_t> receiveRelayBuffer_;   // receive thread
    std::atomic<std::int64_t> lastExchangeMs_{0};    // 0: never exchanged
    std::atomic<bool> playEnded_{false};
    std::atomic<bool> left_{false};
};

}  // namespace Orrery
