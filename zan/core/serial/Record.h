#pragma once

#include "zan/core/io/IFileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/Binder.h"
#include "zan/core/serial/BinderRegistry.h"
#include "zan/core/serial/ISerializable.h"
#include "zan/core/serial/ReadFault.h"

#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>

namespace Zan {

// The serialized record's first part: u8 flag 1, T's property block (no schema), the values.
// False when a write fails.
template <class T>
bool WritePropertyRecord(IFileIO* stream, T* object)
{
    const std::uint8_t flag = 1;
    if (!stream->Write(&flag, 1))
        return false;
    Binder<T>& binder = T::ClassBinder();
    binder.WriteProperties(stream, false);
    return binder.Properties().WriteAll(object, stream);
}

// Reads the flag (false when it cannot be read), the block when the flag is set (otherwise
// the class's last read plan stays; false when its count claims more than the bytes after it
// hold), then the values. Value reads are not tested: a truncated
// record shows at the next tested read. Records in a memory stream are read straight from its
// bytes with the same outcome.
template <class T>
bool ReadPropertyRecord(IFileIO* stream, T* object)
{
    Binder<T>& binder = T::ClassBinder();
    if (stream != nullptr && typeid(*stream) == typeid(MemoryFileIO)) {
        auto& memory = static_cast<MemoryFileIO&>(*stream);
        if (memory.GetSize() <= std::numeric_limits<std::int32_t>::max()) {
            const std::size_t start = memory.Position();
            if (binder.Properties().ReadRecordInMemory(memory, object))
                return true;
            memory.Seek(static_cast<std::int32_t>(start), 0);
        }
    }
    std::uint8_t flag = 0;
    if (!stream->Read(&flag, 1))
        return false;
    if (flag != 0 && !binder.Properties().ReadBlock(stream, false))
        return false;
    binder.Properties().ReadAll(object, stream);
    return true;
}

// The class id of an object's class as files carry it.
std::uint32_t ClassIdOf(BaseSerializable& object);

bool WriteU32(IFileIO* stream, std::uint32_t value);
bool ReadU32(IFileIO* stream, std::uint32_t& value);

// Whether the stream, from where it stands, can hold count elements of at least leastBytes each.
// Every element a count claims takes at least one byte: elements of no bytes (a record size of
// 0) would all claim the same bytes again, so a count above 0 of them never fits. The format
// takes counts as signed, so a count past 2^31 - 1 never fits; a stream that cannot tell its size
// holds any other count (its reads fail at the end). A count that does not fit is noted on this
// thread for the load to report (NoteReadFault): "<what> count <count> ...".
bool CountFits(IFileIO* stream, std::uint32_t count, std::uint32_t leastBytes, const char* what);

// u32 class id, then the object's record.
bool WriteClassIdAndRecord(IFileIO* stream, BaseSerializable& object);

// An optional member: u8 present, then class id and record.
bool WriteOptionalMember(IFileIO* stream, BaseSerializable* member);

// Reads an optional member. False when the flag, the id or the record cannot be read, the id
// is unknown or the member lies too deep (LoadNewObject). A member of another kind than Expected is disposed and *out stays null.
template <class Expected>
bool ReadOptionalMember(IFileIO* stream, int version, Expected** out)
{
    *out = nullptr;
    std::uint8_t present = 0;
    if (!stream->Read(&present, 1))
        return false;
    if (present == 0)
        return true;
    std::uint32_t id = 0;
    if (!ReadU32(stream, id))
        return false;
    ISerializable* object = LoadNewObject(FindBinderByClassId(id), stream, version);
    if (object == nullptr)
        return false;
    if (auto* expected = dynamic_cast<Expected*>(object))
        *out = expected;
    else
        DisposeSerializable(object);
    return true;
}

// A list of members: u32 count, then class id and record each. Each element read goes to
// take (which owns it from then on); false when the count or an element fails (elements too deep
// among them: ReadSerializable), or when the count claims more than the stream holds (CountFits).
// Nothing is sized from the count.
template <class Take>
bool ReadMemberList(IFileIO* stream, int version, Take take, const char* what)
{
    constexpr std::uint32_t kClassIdBytes = 4;
    std::uint32_t count = 0;
    if (!ReadU32(stream, count) || !CountFits(stream, count, kClassIdBytes, what))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        ISerializable* element = ReadSerializable(stream, version);
        if (element == nullptr)
            return false;
        take(element);
    }
    return true;
}

}  // namespace Zan
