#include "core/files/data/ScriptBlob.h"

#include <cstring>

namespace GX4 {
namespace {

void ReadEntries(BlobReader& in, HSQUIRRELVM vm, SQInteger targetIndex, int depth);

// A counted string; false, with nothing pushed, when its bytes are not all there.
bool PushCountedText(BlobReader& in, HSQUIRRELVM vm)
{
    std::string_view text;
    if (!in.ReadCounted(text))
        return false;
    // No writer of the format stores a NUL byte; one in hostile data ends the text, so that
    // whatever is read can be written again unchanged.
    text = text.substr(0, text.find('\0'));
    // A null pointer would push null instead of an empty string.
    sq_pushstring(vm, text.empty() ? "" : text.data(), static_cast<SQInteger>(text.size()));
    return true;
}

// Sets key (-2) and value (-1) into the target without metamethods. A failed set (an array
// index out of range, a string key on an array) is ignored, as is the error it raises.
void SetPair(HSQUIRRELVM vm, SQInteger targetIndex)
{
    sq_rawset(vm, targetIndex);
    sq_settop(vm, targetIndex);
}

// A new container (on top of the stack) is set into the target and then filled; a copy stays
// on the stack while it is filled, so that a refused set cannot leave it unreferenced.
void SetAndFillContainer(BlobReader& in, HSQUIRRELVM vm, SQInteger targetIndex, int depth)
{
    const SQInteger keyIndex = targetIndex + 1;
    sq_push(vm, keyIndex);
    sq_push(vm, keyIndex + 1);
    sq_rawset(vm, targetIndex);
    sq_settop(vm, keyIndex + 1);
    sq_remove(vm, keyIndex);
    ReadEntries(in, vm, targetIndex + 1, depth + 1);
    sq_settop(vm, targetIndex);
}

// Reads the value for the key on top of the stack and sets the pair; drops the key when the
// value is of no known kind or does not fit in the bytes left.
void ReadValue(BlobReader& in, HSQUIRRELVM vm, SQInteger targetIndex, int depth)
{
    switch (in.ReadU32()) {
    case kBlobTagBool:
        sq_pushbool(vm, in.ReadByte() != 0 ? SQTrue : SQFalse);
        break;
    case kBlobTagInteger:
        sq_pushinteger(vm, in.ReadI32());
        break;
    case kBlobTagFloat:
        sq_pushfloat(vm, static_cast<SQFloat>(in.ReadFloat()));
        break;
    case kBlobTagString:
        PushCountedText(in, vm);
        break;
    case kBlobTagTable:
        if (depth >= kMaxBlobNesting) {
            in.EndData();
            break;
        }
        sq_newtable(vm);
        SetAndFillContainer(in, vm, targetIndex, depth);
        return;
    case kBlobTagArray: {
        const std::uint32_t count = in.ReadU32();
        if (count > in.Remaining() / kMinArrayEntryBytes || (count > 0 && depth >= kMaxBlobNesting)) {
            in.EndData();
            break;
        }
        sq_newarray(vm, count);
        if (count == 0) {
            SetPair(vm, targetIndex);
            return;
        }
        SetAndFillContainer(in, vm, targetIndex, depth);
        return;
    }
    case kBlobTagUserData: {
        std::string_view bytes;
        if (!in.ReadCounted(bytes))
            break;
        const auto size = static_cast<std::uint32_t>(bytes.size());
        SQUserPointer memory = sq_newuserdata(vm, size);
        if (size != 0)
            std::memcpy(memory, bytes.data(), size);
        sq_settypetag(vm, -1, reinterpret_cast<SQUserPointer>(static_cast<std::uintptr_t>(size)));
        break;
    }
    default:
        break;
    }
    if (sq_gettop(vm) == targetIndex + 2)
        SetPair(vm, targetIndex);
    else
        sq_settop(vm, targetIndex);
}

// The target is at targetIndex, the top of the stack.
void ReadEntries(BlobReader& in, HSQUIRRELVM vm, SQInteger targetIndex, int depth)
{
    for (;;) {
        const std::uint32_t keyTag = in.ReadU32();
        if (keyTag == kBlobTagInteger) {
            sq_pushinteger(vm, in.ReadI32());
        } else if (keyTag != kBlobTagString || !PushCountedText(in, vm)) {
            break;  // null, zero or any other tag ends the container, as does a cut key
        }
        ReadValue(in, vm, targetIndex, depth);
    }
    sq_settop(vm, targetIndex);
}

}  // namespace

void ReadScriptValue(BlobReader& buffer, HSQUIRRELVM vm, const HSQOBJECT& target)
{
    if (target._type != OT_TABLE && target._type != OT_ARRAY)
        return;
    // Each nesting level keeps its container on the stack, plus a key and a value in passing.
    if (SQ_FAILED(sq_reservestack(vm, kMaxBlobNesting + 8)))
        return;
    const SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, target);
    ReadEntries(buffer, vm, top + 1, 1);
    sq_settop(vm, top);
}

}  // namespace GX4
