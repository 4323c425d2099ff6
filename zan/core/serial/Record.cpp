/*
 * Writes class ids and optional members, and checks stored counts against the bytes left before
 * reads loop over them, noting why a count is refused.
 */
#include "zan/core/serial/Record.h"

#include <algorithm>

namespace Zan {

std::uint32_t ClassIdOf(BaseSerializable& object)
{
    IPropertyBinder* binder = object.GetClassId();
    // An object without a binder is written with class id 0.
    return binder ? HashClassKey(binder->GetName()) : 0;
}

bool CountFits(IFileIO* stream, std::uint32_t count, std::uint32_t leastBytes, const char* what)
{
    const std::int64_t size = stream->GetSize();
    // left is -1 when the stream cannot tell its size; a position past the end counts as 0 bytes
    // left.
    const std::int64_t left = size < 0 ? -1 : std::max<std::int64_t>(size - stream->Tell(), 0);
    const std::string claimed = std::string(what) + " count " + std::to_string(count);
    if (count > 0 && leastBytes == 0) {
        NoteReadFault(claimed + " claims records of 0 bytes, but every record takes at least one");
        return false;
    }
    if (left < 0 && count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        NoteReadFault(claimed + " claims more than a document holds");
        return false;
    }
    // Short-circuit keeps count at most 2^31 - 1, so the 64-bit product cannot overflow; 3 entries
    // of 8 bytes with 20 left need 24 and fail.
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        (left >= 0 && static_cast<std::int64_t>(count) * leastBytes > left)) {
        NoteReadFault(claimed + " claims more than the " + std::to_string(left) + " bytes after it hold");
        return false;
    }
    return true;
}

bool WriteU32(IFileIO* stream, std::uint32_t value)
{
    return stream->WriteNumber(value);
}

bool ReadU32(IFileIO* stream, std::uint32_t& value)
{
    return stream->ReadNumber(value);
}

bool WriteClassIdAndRecord(IFileIO* stream, BaseSerializable& object)
{
    return WriteU32(stream, ClassIdOf(object)) && object.Save(stream);
}

bool WriteOptionalMember(IFileIO* stream, BaseSerializable* member)
{
    const std::uint8_t present = member != nullptr ? 1 : 0;
    if (!stream->Write(&present, 1))
        return false;
    // An absent member is the flag byte alone.
    return member == nullptr || WriteClassIdAndRecord(stream, *member);
}

}  // namespace Zan
