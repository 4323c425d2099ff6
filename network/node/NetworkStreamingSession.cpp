/*
 * Builds, holds and rebuilds the header that a streamed match starts with. A broadcaster packs the
 * recorder's userdata table into a blob and cuts it into StreamHeader fragments. Each fragment
 * carries the device count, edition, match id and its own slice bounds. A spectator feeds arriving
 * fragments to AddFragment, which collects them per parent link in header_. After AddFragment
 * reports completion, Assemble must be called to get the blob back and to re-cut it, so the
 * spectator can serve the same fragments to its own children. lock_ guards fragments_, header_,
 * headerPeer_ and headerWaiting_, since pieces arrive on the receive path while assembly runs
 * later on the game thread.
 */
#include "network/node/NetworkStreamingSession.h"

#include "core/files/LittleEndian.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkLimits.h"
#include "network/node/PeerTableBody.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Orrery {

namespace {

using Header = NodeMessages::StreamHeaderFields;

}  // namespace

std::vector<std::vector<std::uint8_t>> NetworkStreamingSession::Cut(const std::vector<std::uint8_t>& blob,
                                                                     std::uint8_t deviceCount, std::uint32_t id,
                                                                     std::uint16_t edition)
{
    const auto length = static_cast<std::uint32_t>(blob.size());
    std::vector<std::vector<std::uint8_t>> fragments;
    for (std::uint32_t k = 0; k < GX4::FragmentCount(length); ++k) {
        const GX4::FragmentPiece piece = GX4::FragmentAt(length, k);
        // A fragment is the fixed header bytes followed by its slice, so its size is kHeaderBytes
        // plus piece.end minus piece.offset.
        std::vector<std::uint8_t> fragment(kHeaderBytes + piece.end - piece.offset, 0);
        fragment[NodeMessages::kKindAt] = NodeMessages::StreamHeader;
        fragment[Header::kDeviceCountAt] = deviceCount;
        GX4::StoreU16(fragment.data() + Header::kEditionAt, edition);
        GX4::StoreU32(fragment.data() + Header::kIdAt, id);
        fragment[Header::kIndexAt] = piece.index;
        fragment[Header::kCountAt] = piece.count;
        GX4::StoreU16(fragment.data() + Header::kStartAt, piece.offset);
        GX4::StoreU16(fragment.data() + Header::kEndAt, piece.end);
        GX4::StoreU16(fragment.data() + Header::kTotalAt, static_cast<std::uint16_t>(length));
        std::memcpy(fragment.data() + Header::kPieceAt, blob.data() + piece.offset, piece.end - piece.offset);
        fragments.push_back(std::move(fragment));
    }
    return fragments;
}

bool NetworkStreamingSession::BuildHeader(NetworkStreamingSession& stream,
                                          const std::shared_ptr<NetworkInputSession>& input, HSQUIRRELVM v,
                                          std::string* refusal)
{
    const auto refuse = [refusal](const std::string& why) {
        if (refusal) *refusal = why;
        return false;
    };
    // Every refusal fills the reason only if the caller gave a string, and it leaves the stream
    // without fragments or input.
    if (!input || !input->recorder) return refuse("there is no match");
    const HSQOBJECT& userdata = input->recorder->userdata.GetObject();
    if (userdata._type != OT_TABLE) return refuse("the recorder's userdata is not a table");
    std::vector<std::uint8_t> blob;
    const PeerTableBody::Packed packed =
        PeerTableBody::PackToVector(v, userdata, blob, kLargestHeader, "the recorder's userdata", "a stream header holds");
    if (packed.cannotCarry) return refuse("the recorder's userdata cannot be carried: " + packed.refusal);
    if (!packed.refusal.empty()) return refuse(packed.refusal);
    // The vector is trimmed to the bytes the packer reported, so the fragments carry no slack.
    blob.resize(packed.length);
    std::vector<std::vector<std::uint8_t>> fragments = Cut(blob, input->deviceCount, input->id, stream.edition);
    {
        // The new fragments replace the old ones in one step under lock_, which Fragment and
        // FragmentCount also take.
        std::lock_guard guard(stream.lock_);
        stream.fragments_ = std::move(fragments);
    }
    // Input is published only after the fragments are in place.
    stream.input = input;
    return true;
}

std::uint32_t NetworkStreamingSession::FragmentCount()
{
    std::lock_guard guard(lock_);
    // If fragments are held, this returns their number. While a header is still being collected,
    // it returns the index of the first piece not yet held, which the request sends as the
    // fragment to ask for. For example, with pieces 0 and 1 held but not 2, the result is 2.
    if (!fragments_.empty() || header_.Empty()) return static_cast<std::uint32_t>(fragments_.size());
    std::uint32_t lacking = 0;
    while (lacking < header_.Mask().Count() && header_.Mask().Has(lacking)) ++lacking;
    return lacking;
}

std::vector<std::uint8_t> NetworkStreamingSession::Fragment(std::uint32_t index)
{
    std::lock_guard guard(lock_);
    if (fragments_.empty()) return {};
    // An index past the end is answered with fragment 0.
    return fragments_[index < fragments_.size() ? index : 0];
}

void NetworkStreamingSession::ForgetFragments()
{
    std::lock_guard guard(lock_);
    // With both fragments_ and header_ emptied, FragmentCount returns 0, so the next request asks
    // for the header from its first fragment.
    fragments_.clear();
    header_.Clear();
    headerWaiting_ = false;
}

bool NetworkStreamingSession::AddFragment(const std::uint8_t* data, std::uint32_t size, bool& complete,
                                          std::uint32_t parentPeer)
{
    complete = false;
    if (size < kHeaderBytes) return false;
    GX4::FragmentFields piece;
    piece.token = GX4::LoadU32(data + Header::kIdAt);
    const std::uint8_t deviceCount = data[Header::kDeviceCountAt];
    // The device count goes in the low byte and the edition above it, so a piece with the same id
    // but another edition counts as another header. Device count 3 with edition 5 gives 0x503, and
    // Assemble splits it back.
    piece.value = deviceCount | std::uint32_t{GX4::LoadU16(data + Header::kEditionAt)} << 8;
    piece.index = data[Header::kIndexAt];
    piece.count = data[Header::kCountAt];
    piece.offset = GX4::LoadU16(data + Header::kStartAt);
    piece.end = GX4::LoadU16(data + Header::kEndAt);
    piece.total = GX4::LoadU16(data + Header::kTotalAt);
    piece.piece = data + Header::kPieceAt;
    // Every fragment states where it lies in the blob, cut as a join's message is; a header is
    // never empty and plays at least one device.
    if (deviceCount == 0 || piece.total == 0 ||
        !GX4::IsWellFormedPiece(piece.offset, piece.end, piece.total, piece.index, piece.count) ||
        piece.end - piece.offset != size - kHeaderBytes) {
        // A piece whose slice length differs from the bytes after the fixed header, or one that is
        // malformed or empty, is dropped before the lock is taken.
        return false;
    }
    std::lock_guard guard(lock_);
    // Pieces of another link's header never complete this one.
    if (headerPeer_ != parentPeer) header_.Clear();
    // The peer is recorded so that Assemble can tell which link the finished header came from.
    headerPeer_ = parentPeer;
    // A piece of another header (the parent began its stream again, or a stray piece came
    // first) starts the collection over with it, so a stray piece never keeps the honest
    // header out: the spectator asks again for what it lacks.
    const bool news = !header_.Holds(piece) || !header_.Mask().Has(piece.index);
    // A piece of another header also drops any fragments already re-cut, so FragmentCount falls
    // back to counting the new collection.
    if (!header_.Holds(piece)) fragments_.clear();
    // Completion is reported only for a piece not already held and while no earlier completion is
    // still waiting. This keeps duplicate pieces from posting the assembly twice.
    if (header_.Add(piece) && news && !headerWaiting_) headerWaiting_ = complete = true;
    return true;
}

bool NetworkStreamingSession::Assemble(std::vector<std::uint8_t>& blob, std::uint8_t& deviceCount, std::uint32_t& id,
                                       std::uint32_t& parentPeer)
{
    std::lock_guard guard(lock_);
    // The waiting flag is cleared even when the header is incomplete, so that a later piece can
    // report completion again.
    headerWaiting_ = false;
    if (!header_.Complete()) return false;
    blob = header_.Bytes();
    deviceCount = static_cast<std::uint8_t>(header_.Value() & 0xFF);
    // The stream takes the parent's edition, so the fragments it re-cuts for its own children
    // carry the same edition.
    edition = static_cast<std::uint16_t>(header_.Value() >> 8);
    id = header_.Token();
    parentPeer = headerPeer_;
    // A spectator serves its own spectators the header as it got it.
    fragments_ = Cut(blob, deviceCount, id, edition);
    return true;
}

}  // namespace Orrery
