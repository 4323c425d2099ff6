#include "network/node/NetworkStreamingSession.h"

#include "core/files/LittleEndian.h"
#include "engine/input/InputRecorder.h"
#include "network/node/NetworkInputSession.h"
#include "network/node/NetworkLimits.h"
#include "network/node/PeerTableBody.h"
#include "core/files/ByteCursor.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Orrery {

namespace {

constexpr std::uint8_t kStreamHeader = 11;

}  // namespace

bool NetworkStreamingSession::BuildHeader(NetworkStreamingSession& stream,
                                          const std::shared_ptr<NetworkInputSession>& input, HSQUIRRELVM v,
                                          std::string* refusal)
{
    const auto refuse = [refusal](const std::string& why) {
        if (refusal) *refusal = why;
        return false;
    };
    if (!input || !input->recorder) return refuse("there is no match");
    const HSQOBJECT& userdata = input->recorder->userdata.GetObject();
    if (userdata._type != OT_TABLE) return refuse("the recorder's userdata is not a table");
    std::vector<std::uint8_t> blob;
    const PeerTableBody::Packed packed =
        PeerTableBody::PackToVector(v, userdata, blob, kLargestHeader, "the recorder's userdata", "a stream header holds");
    if (packed.cannotCarry) return refuse("the recorder's userdata cannot be carried: " + packed.refusal);
    if (!packed.refusal.empty()) return refuse(packed.refusal);
    const std::uint32_t length = packed.length;
    const std::uint32_t count = (length + kFragmentBytes - 1) / kFragmentBytes;
    std::vector<std::vector<std::uint8_t>> fragments;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t start = k * kFragmentBytes;
        const std::uint32_t end = std::min(start + kFragmentBytes, length);
        std::vector<std::uint8_t> fragment(kHeaderBytes + end - start, 0);
        fragment[0] = kStreamHeader;
        fragment[1] = input->deviceCount;
        GX4::StoreU32(fragment.data() + 4, input->id);
        fragment[8] = static_cast<std::uint8_t>(k);
        fragment[9] = static_cast<std::uint8_t>(count);
        GX4::StoreU16(fragment.data() + 10, static_cast<std::uint16_t>(start));
        GX4::StoreU16(fragment.data() + 12, static_cast<std::uint16_t>(end));
        GX4::StoreU16(fragment.data() + 14, static_cast<std::uint16_t>(length));
        std::memcpy(fragment.data() + kHeaderBytes, blob.data() + start, end - start);
        fragments.push_back(std::move(fragment));
    }
    {
        std::lock_guard guard(stream.lock_);
        stream.fragments_ = std::move(fragments);
    }
    stream.input = input;
    return true;
}

std::uint32_t NetworkStreamingSession::FragmentCount()
{
    std::lock_guard guard(lock_);
    return static_cast<std::uint32_t>(fragments_.size());
}

std::vector<std::uint8_t> NetworkStreamingSession::Fragment(std::uint32_t index)
{
    std::lock_guard guard(lock_);
    if (fragments_.empty()) return {};
    return fragments_[index < fragments_.size() ? index : 0];
}

void NetworkStreamingSession::ForgetFragments()
{
    std::lock_guard guard(lock_);
    fragments_.clear();
}

bool NetworkStreamingSession::AddFragment(const std::uint8_t* data, std::uint32_t size, bool& complete)
{
    complete = false;
    if (size < kHeaderBytes) return false;
    const std::uint32_t id = GX4::LoadU32(data + 4);
    const std::uint32_t index = data[8];
    const std::uint32_t count = data[9];
    const std::uint32_t start = GX4::LoadU16(data + 10);
    const std::uint32_t end = GX4::LoadU16(data + 12);
    const std::uint32_t total = GX4::LoadU16(data + 14);
    // Every fragment states where it lies in the blob; they must agree with each other.
    if (data[1] == 0 || total == 0 || count != (total + kFragmentBytes - 1) / kFragmentBytes || index >= count ||
        start != index * kFragmentBytes || end < start || end - start != size - kHeaderBytes || end > total) {
        return false;
    }
    std::lock_guard guard(lock_);
    if (!fragments_.empty() && GX4::LoadU32(fragments_.front().data() + 4) != id) fragments_.clear();
    if (!fragments_.empty()) {
        const std::vector<std::uint8_t>& first = fragments_.front();
        if (first[1] != data[1] || first[9] != count || GX4::LoadU16(first.data() + 14) != total) {
            // Another header of the same match (the parent began its stream again, or a stray
            // piece came first): what is held cannot complete, so collect from its first piece
            // again rather than refuse the honest pieces for good.
            fragments_.clear();
            if (index != 0) return false;
        }
    }
    if (index != fragments_.size()) return true;  // out of order: asked for again
    fragments_.emplace_back(data, data + size);
    complete = index + 1 == count;
    return true;
}

bool NetworkStreamingSession::Assemble(std::vector<std::uint8_t>& blob, std::uint8_t& deviceCount, std::uint32_t& id)
{
    std::lock_guard guard(lock_);
    if (fragments_.empty() || fragments_.size() != fragments_.front()[9]) return false;
    const std::vector<std::uint8_t>& first = fragments_.front();
    deviceCount = first[1];
    id = GX4::LoadU32(first.data() + 4);
    blob.assign(GX4::LoadU16(first.data() + 14), 0);
    for (const auto& fragment : fragments_) {
        const std::uint32_t start = GX4::LoadU16(fragment.data() + 10);
        const std::uint32_t end = GX4::LoadU16(fragment.data() + 12);
        std::memcpy(blob.data() + start, fragment.data() + kHeaderBytes, end - start);
    }
    return true;
}

}  // namespace Orrery
