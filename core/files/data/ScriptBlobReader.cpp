#include "core/files/data/ScriptBlob.h"

#include <cstring>

namespace GX4 {
namespace {

std::string TooDeep()
{
    return "nested deeper than " + std::to_string(kMaxBlobNesting) + " levels";
}

// Reads the entries of one body. The work stays proportional to the body's bytes: every array
// count is charged against the entries the body could still hold beside those of earlier
// counts, so that no run of short array headers can each claim the same bytes again. The first
// thing that shows the body is not whole (nesting past the limit, a length or count past the
// bytes left) ends the read with its reason.
class ScriptValueReader {
public:
    ScriptValueReader(BlobReader& in, HSQUIRRELVM vm) : in_(in), vm_(vm), unclaimedEntries_(in.Remaining() / kMinArrayEntryBytes) {}

    // The target is at targetIndex, the top of the stack.
    void ReadEntries(SQInteger targetIndex, int depth);
    // Why the body is refused; empty when it was read whole.
    const std::string& Refusal() const { return refusal_; }

private:
    bool PushCountedText();
    void SetPair(SQInteger targetIndex);
    void SetAndFillContainer(SQInteger targetIndex, int depth);
    bool ClaimArray(std::uint32_t count, int depth);
    void ReadValue(SQInteger targetIndex, int depth);
    // Ends the read; the first reason stands.
    void Refuse(std::string reason);
    // A u32 length and the bytes it counts; refuses the body when they are not all there.
    bool ReadCounted(const char* what, std::string_view& bytes);

    BlobReader& in_;
    HSQUIRRELVM vm_;
    std::size_t unclaimedEntries_;
    std::string refusal_;
};

void ScriptValueReader::Refuse(std::string reason)
{
    if (refusal_.empty())
        refusal_ = std::move(reason);
    in_.EndData();
}

bool ScriptValueReader::ReadCounted(const char* what, std::string_view& bytes)
{
    const std::uint32_t length = in_.ReadU32();
    const std::size_t left = in_.Remaining();
    if (in_.Overran() || length > left) {
        if (!in_.Overran())
            Refuse(std::string("cut short: ") + what + " of " + std::to_string(length) + " bytes passes the " +
                   std::to_string(left) + " bytes left");
        return false;
    }
    bytes = in_.ReadBytes(length);
    return true;
}

// A counted string, read whole (NUL bytes included: the format counts its bytes); false, with
// nothing pushed, when its bytes are not all there.
bool ScriptValueReader::PushCountedText()
{
    std::string_view text;
    if (!ReadCounted("a string", text))
        return false;
    // A null pointer would push null instead of an empty string.
    sq_pushstring(vm_, text.empty() ? "" : text.data(), static_cast<SQInteger>(text.size()));
    return true;
}

// Sets key (-2) and value (-1) into the target without metamethods. A failed set (an array
// index out of range, a string key on an array) is ignored, as is the error it raises.
void ScriptValueReader::SetPair(SQInteger targetIndex)
{
    sq_rawset(vm_, targetIndex);
    sq_settop(vm_, targetIndex);
}

// A new container (on top of the stack) is set into the target and then filled; a copy stays
// on the stack while it is filled, so that a refused set cannot leave it unreferenced.
void ScriptValueReader::SetAndFillContainer(SQInteger targetIndex, int depth)
{
    const SQInteger keyIndex = targetIndex + 1;
    sq_push(vm_, keyIndex);
    sq_push(vm_, keyIndex + 1);
    sq_rawset(vm_, targetIndex);
    sq_settop(vm_, keyIndex + 1);
    sq_remove(vm_, keyIndex);
    ReadEntries(targetIndex + 1, depth + 1);
    sq_settop(vm_, targetIndex);
}

// Each element of a genuine array is an entry of at least kMinArrayEntryBytes of its own, so
// the counts of all arrays of a body together never pass its bytes over that size.
bool ScriptValueReader::ClaimArray(std::uint32_t count, int depth)
{
    if (in_.Overran())
        return false;
    if (count > in_.Remaining() / kMinArrayEntryBytes) {
        Refuse("cut short: an array of " + std::to_string(count) + " elements passes the " +
               std::to_string(in_.Remaining()) + " bytes left");
        return false;
    }
    if (count > unclaimedEntries_) {
        Refuse("damaged: its arrays claim more elements than its " + std::to_string(in_.Size()) + " bytes hold");
        return false;
    }
    if (count > 0 && depth >= kMaxBlobNesting) {
        Refuse(TooDeep());
        return false;
    }
    unclaimedEntries_ -= count;
    return true;
}

// Reads the value for the key on top of the stack and sets the pair; drops the key when the
// value is of no known kind or does not fit in the bytes left.
void ScriptValueReader::ReadValue(SQInteger targetIndex, int depth)
{
    switch (in_.ReadU32()) {
    case kBlobTagBool:
        sq_pushbool(vm_, in_.ReadByte() != 0 ? SQTrue : SQFalse);
        break;
    case kBlobTagInteger:
        sq_pushinteger(vm_, in_.ReadI32());
        break;
    case kBlobTagFloat:
        sq_pushfloat(vm_, static_cast<SQFloat>(in_.ReadFloat()));
        break;
    case kBlobTagString:
        PushCountedText();
        break;
    case kBlobTagTable:
        if (depth >= kMaxBlobNesting) {
            Refuse(TooDeep());
            break;
        }
        sq_newtable(vm_);
        SetAndFillContainer(targetIndex, depth);
        return;
    case kBlobTagArray: {
        const std::uint32_t count = in_.ReadU32();
        if (!ClaimArray(count, depth))
            break;
        sq_newarray(vm_, count);
        if (count == 0) {
            SetPair(targetIndex);
            return;
        }
        SetAndFillContainer(targetIndex, depth);
        return;
    }
    case kBlobTagUserData: {
        std::string_view bytes;
        if (!ReadCounted("a userdata", bytes))
            break;
        const auto size = static_cast<std::uint32_t>(bytes.size());
        SQUserPointer memory = sq_newuserdata(vm_, size);
        if (size != 0)
            std::memcpy(memory, bytes.data(), size);
        sq_settypetag(vm_, -1, reinterpret_cast<SQUserPointer>(static_cast<std::uintptr_t>(size)));
        break;
    }
    default:
        break;
    }
    if (sq_gettop(vm_) == targetIndex + 2)
        SetPair(targetIndex);
    else
        sq_settop(vm_, targetIndex);
}

void ScriptValueReader::ReadEntries(SQInteger targetIndex, int depth)
{
    for (;;) {
        const std::uint32_t keyTag = in_.ReadU32();
        if (keyTag == kBlobTagInteger) {
            sq_pushinteger(vm_, in_.ReadI32());
        } else if (keyTag != kBlobTagString || !PushCountedText()) {
            break;  // null, zero or any other tag ends the container, as does a cut key
        }
        ReadValue(targetIndex, depth);
    }
    sq_settop(vm_, targetIndex);
}

// Copies every slot of the table at `from` into the target at `to` with raw sets; a set the
// target refuses (an array index out of range, a string key on an array) is skipped.
void MergeInto(HSQUIRRELVM vm, SQInteger from, SQInteger to)
{
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, from))) {
        sq_rawset(vm, to);
        sq_settop(vm, from + 1);
    }
    sq_settop(vm, from);
}

}  // namespace

bool ReadScriptValue(BlobReader& buffer, HSQUIRRELVM vm, const HSQOBJECT& target, std::string* refusal)
{
    // No bytes hold no body: nothing is read.
    if ((target._type != OT_TABLE && target._type != OT_ARRAY) || buffer.Remaining() == 0)
        return true;
    // Each nesting level keeps its container on the stack, plus a key and a value in passing.
    if (SQ_FAILED(sq_reservestack(vm, kMaxBlobNesting + 8)))
        return true;
    const SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, target);
    // Read aside first: a body refused whole leaves the target as it was.
    sq_newtable(vm);
    ScriptValueReader reader(buffer, vm);
    reader.ReadEntries(top + 2, 1);
    std::string why = reader.Refusal();
    // Every body ends with its end marker: a read that ran out of bytes first was of a cut body.
    if (why.empty() && buffer.Overran())
        why = "cut short: its " + std::to_string(buffer.Size()) + " bytes end before its end marker";
    if (why.empty())
        MergeInto(vm, top + 2, top + 1);
    sq_settop(vm, top);
    if (why.empty())
        return true;
    if (refusal != nullptr)
        *refusal = std::move(why);
    return false;
}

}  // namespace GX4
