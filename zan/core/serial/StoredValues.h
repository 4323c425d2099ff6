#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "core/files/ByteCursor.h"

namespace Zan {

// The library's stored values read straight from bytes in memory through the project's one
// little-endian cursor. Each read takes its whole size or fails, leaving the target alone; a
// caller that meets a failure starts over on the stream, whose rules for short data then decide
// the outcome.

// A number (integer, enum or float).
template <class V>
bool TakeNumber(GX4::ByteCursor& in, V& out)
{
    if (!in.Has(sizeof(V)))
        return false;
    out = GX4::LoadLittle<V>(in.Data() + in.Position());
    return in.Skip(sizeof(V));
}

// A stored bool: one byte, any non-zero value is true.
inline bool TakeBool(GX4::ByteCursor& in, bool& out)
{
    if (!in.Has(1))
        return false;
    out = in.U8() != 0;
    return true;
}

// A u32 length and that many bytes, cut at the first NUL, as IFileIO::ReadString reads them. A
// zero length leaves out as it is (the stream's zero-byte read fails) and still counts as taken.
inline bool TakeString(GX4::ByteCursor& in, std::string& out)
{
    const std::uint32_t length = in.U32();
    if (!in.Ok() || !in.Has(length))
        return false;
    if (length == 0)
        return true;
    const char* text = reinterpret_cast<const char*>(in.Data() + in.Position());
    const void* nul = std::memchr(text, 0, length);
    out.assign(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : length);
    return in.Skip(length);
}

}  // namespace Zan
