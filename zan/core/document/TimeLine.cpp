/*
 * Saves and loads a timeline: three int properties go through the property record, then the keys
 * as a u32 count followed by two u32 values per pair. Load accepts only version 1 and appends
 * pairs to keys. Clone copies every field into a new heap object.
 */
#include "zan/core/document/TimeLine.h"

#include "zan/core/serial/Record.h"

namespace Zan {

void TimeLine::DeclareProperties(TMemBinder<TimeLine>& properties)
{
    properties.AddProperty<int>("beginTime", &TimeLine::beginTime);
    properties.AddProperty<int>("timeLength", &TimeLine::timeLength);
    properties.AddProperty<int>("keyIndex", &TimeLine::keyIndex);
}

bool TimeLine::Save(IFileIO* stream)
{
    if (stream == nullptr || !WritePropertyRecord(stream, this))
        return false;
    if (!WriteU32(stream, static_cast<std::uint32_t>(keys.size())))
        return false;
    for (const auto& [first, second] : keys)
        if (!WriteU32(stream, static_cast<std::uint32_t>(first)) || !WriteU32(stream, static_cast<std::uint32_t>(second)))
            return false;
    return true;
}

bool TimeLine::Load(IFileIO* stream, int version)
{
    if (stream == nullptr || version != 1 || !ReadPropertyRecord(stream, this))
        return false;
    std::uint32_t count = 0;
    constexpr std::uint32_t kEntryBytes = 8;
    // Each entry is two u32 values, 8 bytes, which CountFits checks against the count before any
    // entry is read.
    if (!ReadU32(stream, count) || !CountFits(stream, count, kEntryBytes, "timeline entry"))
        return false;
    // Entries are appended as they arrive, nothing is sized from the count.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        // A stream ending midway returns false, but the pairs read so far stay in keys.
        if (!ReadU32(stream, first) || !ReadU32(stream, second))
            return false;
        keys.emplace_back(static_cast<std::int32_t>(first), static_cast<std::int32_t>(second));
    }
    return true;
}

TimeLine* TimeLine::Clone()
{
    // The caller owns and must delete the returned copy.
    auto* copy = new TimeLine;
    copy->beginTime = beginTime;
    copy->timeLength = timeLength;
    copy->keys = keys;
    copy->keyIndex = keyIndex;
    return copy;
}

}  // namespace Zan
