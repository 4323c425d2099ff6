#include "core/files/data/ScriptBlob.h"

#include <cstring>

namespace GX4 {
namespace {

// Squirrel strings may hold NUL bytes; the format keeps only the part before the first one.
std::uint32_t TextLengthUpToNul(const SQChar* text, SQInteger size)
{
    const void* nul = std::memchr(text, 0, static_cast<std::size_t>(size));
    const auto length = nul ? static_cast<const SQChar*>(nul) - text : size;
    return static_cast<std::uint32_t>(length);
}

void WriteString(BlobWriter& out, HSQUIRRELVM vm, SQInteger index)
{
    const SQChar* text = nullptr;
    sq_getstring(vm, index, &text);
    const std::uint32_t length = TextLengthUpToNul(text, sq_getsize(vm, index));
    out.WriteU32(kBlobTagString);
    out.WriteU32(length);
    out.WriteBytes(text, length);
}

// 32-bit on the wire: the low 32 bits of the script integer, two's complement.
void WriteInteger(BlobWriter& out, HSQUIRRELVM vm, SQInteger index)
{
    SQInteger value = 0;
    sq_getinteger(vm, index, &value);
    out.WriteU32(kBlobTagInteger);
    out.WriteU32(static_cast<std::uint32_t>(value));
}

bool WriteEntries(BlobWriter& out, HSQUIRRELVM vm, SQInteger containerIndex, int depth);

// Only userdata made by the reader carries its own size as type tag; anything else would
// expose (or overrun) memory of unknown layout, so it goes out as a null and is dropped on reading.
void WriteUserData(BlobWriter& out, HSQUIRRELVM vm)
{
    SQUserPointer memory = nullptr;
    SQUserPointer typeTag = nullptr;
    sq_getuserdata(vm, -1, &memory, &typeTag);
    // This library pads every userdata by SQ_ALIGNMENT bytes and reports the padded size.
    const SQInteger reported = sq_getsize(vm, -1);
    const auto size = static_cast<std::uintptr_t>(reported > SQ_ALIGNMENT ? reported - SQ_ALIGNMENT : 0);
    if (reinterpret_cast<std::uintptr_t>(typeTag) != size || size > kMaxTableBodyBytes) {
        out.WriteU32(kBlobTagNull);
        return;
    }
    out.WriteU32(kBlobTagUserData);
    out.WriteU32(static_cast<std::uint32_t>(size));
    out.WriteBytes(memory, size);
}

// The key is at -2 and the value at -1.
bool WriteEntry(BlobWriter& out, HSQUIRRELVM vm, int depth)
{
    switch (sq_gettype(vm, -2)) {
    case OT_INTEGER:
        WriteInteger(out, vm, -2);
        break;
    case OT_STRING:
        WriteString(out, vm, -2);
        break;
    default:
        return true;  // float, bool and other keys drop the whole entry
    }

    const SQObjectType valueType = sq_gettype(vm, -1);
    switch (valueType) {
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(vm, -1, &value);
        out.WriteU32(kBlobTagBool);
        out.WriteByte(value ? 1 : 0);
        return true;
    }
    case OT_INTEGER:
        WriteInteger(out, vm, -1);
        return true;
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm, -1, &value);
        const float single = static_cast<float>(value);
        std::uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        out.WriteU32(kBlobTagFloat);
        out.WriteU32(bits);
        return true;
    }
    case OT_STRING:
        WriteString(out, vm, -1);
        return true;
    case OT_TABLE:
        out.WriteU32(kBlobTagTable);
        return WriteEntries(out, vm, sq_gettop(vm), depth + 1);
    case OT_ARRAY: {
        const SQInteger count = sq_getsize(vm, -1);
        out.WriteU32(kBlobTagArray);
        out.WriteU32(static_cast<std::uint32_t>(count));
        return count == 0 || WriteEntries(out, vm, sq_gettop(vm), depth + 1);
    }
    case OT_USERDATA:
        WriteUserData(out, vm);
        return true;
    default:
        // Closures, instances, classes and the like: the tag alone; the reader drops the entry.
        out.WriteU32(static_cast<std::uint32_t>(valueType));
        return true;
    }
}

bool WriteEntries(BlobWriter& out, HSQUIRRELVM vm, SQInteger containerIndex, int depth)
{
    if (depth > kMaxBlobNesting)
        return false;
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, containerIndex))) {
        const bool ok = WriteEntry(out, vm, depth) && out.Size() <= kMaxTableBodyBytes;
        sq_pop(vm, 2);
        if (!ok) {
            sq_pop(vm, 1);
            return false;
        }
    }
    sq_pop(vm, 1);
    out.WriteU32(kBlobEndTag);
    return out.Size() <= kMaxTableBodyBytes;
}

}  // namespace

bool WriteScriptValue(BlobWriter& buffer, HSQUIRRELVM vm, const HSQOBJECT& object)
{
    if (object._type != OT_TABLE && object._type != OT_ARRAY) {
        buffer.WriteU32(kBlobEndTag);
        return true;
    }
    // Each nesting level holds its container, an iterator, a key and a value on the stack.
    if (SQ_FAILED(sq_reservestack(vm, 4 * kMaxBlobNesting + 8)))
        return false;
    const SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, object);
    const bool ok = WriteEntries(buffer, vm, top + 1, 1);
    sq_settop(vm, top);
    return ok;
}

}  // namespace GX4
