#pragma once

#include "network/node/NetworkLimits.h"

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
// StreamHeader messages) and the input session whose words follow. A broadcaster builds the
// fragments before the stream is published; a spectator collects them on the receive thread.
// Threads: fragments under the session's lock; input through an atomic pointer.
class NetworkStreamingSession {
public:
    static constexpr std::uint32_t kFragmentBytes = 512;
    static constexpr std::uint32_t kHeaderBytes = 16;
    // The header's length travels in 16 bits.
    static constexpr std::uint32_t kLargestHeader = 65535;
    // How far a spectator's words may run ahead of its playback, per device. An honest parent
    // sends 24 words a request, so only a spectator that stopped playing for about a minute meets
    // it, and its requests fetch the rest once it plays on.
    static constexpr std::uint32_t kMostWordsAhead = NetworkLimits::kMostWordsAhead;

    // Cuts the recorder's header table of input into fragments and streams input. False (and
    // no input) when a spectator could not get the header whole: the recorder's userdata is no
    // table, holds a value the format cannot carry, packs to more than the length field holds or
    // takes more than a spectator reads; refusal then says which.
    static bool BuildHeader(NetworkStreamingSession& stream, const std::shared_ptr<NetworkInputSession>& input,
                            HSQUIRRELVM v, std::string* refusal = nullptr);

    std::uint32_t FragmentCount();
    // A copy of fragment index (fragment 0 when there is no such one), or empty.
    std::vector<std::uint8_t> Fragment(std::uint32_t index);
    // Spectator: drops the fragments collected so far.
    void ForgetFragments();

    // Spectator: stores a StreamHeader that belongs to the header being collected; true when it
    // completed the header. A fragment of another shape than the stored ones (another header
    // under the same match) drops them, and is kept when it is a first fragment; false when it
    // is dropped.
    bool AddFragment(const std::uint8_t* data, std::uint32_t size, bool& complete);
    // Spectator: the header blob from the stored fragments, its device count and session id.
    bool Assemble(std::vector<std::uint8_t>& blob, std::uint8_t& deviceCount, std::uint32_t& id);

    // Spectator: the match watched to its end before this stream began, whose header is not
    // taken again. 0 once the link to the parent that numbered it has ended.
    std::atomic<std::uint32_t> previousId{0};
    std::atomic<std::shared_ptr<NetworkInputSession>> input;
    // The match this node streamed or watched before this stream began, still served to
    // spectators behind in it until they hold all of it; previousOwn: it was the node's own.
    // Both are set before the stream is published.
    std::atomic<std::shared_ptr<NetworkInputSession>> previousMatch;
    bool previousOwn = false;
    // Set by BeginStreaming: input is the node's own match, whose words are streamed only once
    // played. Words queued ahead of play may still change the match's course (a node's own word
    // waiting for its peers, a peer's word the node never plays before the match ends).
    bool ownMatch = false;
    // Spectator: the parent said the stream is whole; the devices end once they played it all.
    // No stream input is taken after it.
    std::atomic<bool> ended{false};
    // Spectator: the link to the parent of input has ended; a parent started again reuses its
    // numbers, so nothing more is asked or taken for it.
    std::atomic<bool> parentGone{false};
    // Spectator: set once input too far ahead of playback has been refused (said once a stream).
    std::atomic<bool> refusedAhead{false};

private:
    std::mutex lock_;
    std::vector<std::vector<std::uint8_t>> fragments_;
};

}  // namespace Orrery
