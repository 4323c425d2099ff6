#pragma once

#include "network/node/NetworkLimits.h"
#include "network/node/NodeMessages.h"
#include "network/node/SharedSlot.h"
#include "network/transport/FragmentAssembly.h"
#include "network/transport/FragmentMask.h"

#include <squirrel.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Orrery {

class NetworkInputSession;

// A match streamed to spectators: the header (the recorder's header table as a blob, cut into
// StreamHeader messages as the transport cuts a join's messages) and the input session whose
// words follow. A broadcaster builds the fragments before the stream is published; a spectator
// puts the header together on the receive thread and, once it is whole, serves it to its own
// spectators cut the same way. Threads: fragments under the session's lock; input and the
// previous match through their slots.
class NetworkStreamingSession {
public:
    static constexpr std::uint32_t kFragmentBytes = GX4::kFragmentBytes;
    static constexpr std::uint32_t kHeaderBytes = NodeMessages::StreamHeaderFields::kFixedBytes;
    // The header's length travels in 16 bits.
    static constexpr std::uint32_t kLargestHeader = GX4::kLargestMessage;
    // How far a spectator's words may run ahead of its playback, per device. An honest parent
    // sends 24 words a request, so only a spectator that stopped playing for about a minute meets
    // it, and its requests fetch the rest once it plays on.
    static constexpr std::uint32_t kMostWordsAhead = NetworkLimits::kMostWordsAhead;

    // Cuts the recorder's header table of input into fragments of the stream's edition and
    // streams input. False (and no input) when a spectator could not get the header whole: the recorder's userdata is no
    // table, holds a value the format cannot carry, packs to more than the length field holds or
    // takes more than a spectator reads; refusal then says which.
    static bool BuildHeader(NetworkStreamingSession& stream, const std::shared_ptr<NetworkInputSession>& input,
                            HSQUIRRELVM v, std::string* refusal = nullptr);

    // The fragments of a whole header; while a spectator collects one, the index of the first
    // fragment it lacks (what it asks for).
    std::uint32_t FragmentCount();
    // A copy of fragment index of a whole header (fragment 0 when there is no such one), or empty.
    std::vector<std::uint8_t> Fragment(std::uint32_t index);
    // Spectator: drops the fragments collected so far (and the mark of a whole header waiting).
    void ForgetFragments();

    // Spectator: takes a StreamHeader that came on the parent link of generation parentPeer;
    // `complete` when it completed a header that is not already waiting to be taken (so the game
    // thread reads at most one header a tick however many a parent sends). A fragment of another
    // header than the one being collected (another match, shape, edition or link) starts the
    // collection over, so pieces of two headers are never put together; false when it is
    // dropped as malformed.
    bool AddFragment(const std::uint8_t* data, std::uint32_t size, bool& complete, std::uint32_t parentPeer = 0);
    // Spectator (game thread): the whole header's blob, its device count, session id and parent
    // link generation; its edition becomes the stream's. Clears the mark of a header waiting.
    bool Assemble(std::vector<std::uint8_t>& blob, std::uint8_t& deviceCount, std::uint32_t& id, std::uint32_t& parentPeer);

    // Spectator: the match watched to its end before this stream began, whose header is not
    // taken again while the parent link is the one of generation previousPeer; 0 otherwise.
    std::uint32_t PreviousId(std::uint32_t presentPeer) const { return previousPeer == presentPeer ? previousId.load() : 0; }
    std::atomic<std::uint32_t> previousId{0};
    // Which header of its match the stream serves (game thread, set before the stream is
    // published or by Assemble): a broadcaster numbers the headers it cuts (never 0), and a
    // spectator serves its own spectators the one it got under the edition it got it.
    std::uint16_t edition = 0;
    // The edition a broadcaster gives the header after the one numbered `edition`.
    static std::uint16_t NextEdition(std::uint16_t edition) { return edition == 0xFFFF ? 1 : edition + 1; }
    std::atomic<std::uint32_t> previousPeer{0};
    SharedSlot<NetworkInputSession> input;
    // The match this node streamed or watched before this stream began, still served to
    // spectators behind in it until they hold all of it; previousOwn: it was the node's own.
    // Both are set before the stream is published.
    SharedSlot<NetworkInputSession> previousMatch;
    bool previousOwn = false;
    // Set by BeginStreaming: input is the node's own match, whose words are streamed only once
    // played. Words queued ahead of play may still change the match's course (a node's own word
    // waiting for its peers, a peer's word the node never plays before the match ends).
    bool ownMatch = false;
    // Spectator: the parent said the stream is whole; the devices end once they played it all.
    // No stream input is taken after it.
    std::atomic<bool> ended{false};
    // Spectator: set once input too far ahead of playback has been refused (said once a stream).
    std::atomic<bool> refusedAhead{false};

private:
    // The StreamHeader messages of a whole header (under lock_).
    static std::vector<std::vector<std::uint8_t>> Cut(const std::vector<std::uint8_t>& blob, std::uint8_t deviceCount,
                                                      std::uint32_t id, std::uint16_t edition);
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> fragments_;
    // Spectator: the header being collected, by match id (token), device count and edition
    // (value: the count in the low byte), and the generation of the parent link its pieces came
    // on; whether a whole one waits for the game thread.
    GX4::FragmentAssembly header_;
    std::uint32_t headerPeer_ = 0;
    bool headerWaiting_ = false;
};

}  // namespace Orrery
