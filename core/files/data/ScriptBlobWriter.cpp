#include "core/files/data/ScriptBlob.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace GX4 {
namespace {

// Walks a container and writes it; on the first value the format cannot carry it stops and
// says which entry it was.
class ScriptValueWriter {
public:
    ScriptValueWriter(BlobWriter& out, HSQUIRRELVM vm) : out_(out), vm_(vm) {}

    bool WriteEntries(SQInteger containerIndex, int depth);
    const std::string& Refusal() const { return refusal_; }

private:
    bool WriteEntry(int depth);
    bool WriteKey();
    bool WriteString(SQInteger index, bool isKey);
    bool WriteInteger(SQInteger index, bool isKey);
    void WriteUserData();
    bool Refuse(const std::string& what);

    BlobWriter& out_;
    HSQUIRRELVM vm_;
    std::vector<std::string> path_;  // the keys from the outer container to the entry written
    std::string refusal_;
};

bool ScriptValueWriter::Refuse(const std::string& what)
{
    std::string where;
    for (const std::string& key : path_)
        where += key;
    refusal_ = where.empty() ? what : "key " + where + ": " + what;
    return false;
}

// Strings are stored up to their first NUL, so one holding a NUL would come back changed.
bool ScriptValueWriter::WriteString(SQInteger index, bool isKey)
{
    const SQChar* text = nullptr;
    sq_getstring(vm_, index, &text);
    const auto size = static_cast<std::size_t>(sq_getsize(vm_, index));
    if (std::memchr(text, 0, size) != nullptr)
        return Refuse(std::string(isKey ? "the key" : "the string") + " holds a NUL byte, which the format cannot carry");
    out_.WriteU32(kBlobTagString);
    out_.WriteU32(static_cast<std::uint32_t>(size));
    out_.WriteBytes(text, size);
    return true;
}

// 32 bits in the format; a wider value would come back as another number.
bool ScriptValueWriter::WriteInteger(SQInteger index, bool isKey)
{
    SQInteger value = 0;
    sq_getinteger(vm_, index, &value);
    if (value < INT32_MIN || value > INT32_MAX)
        return Refuse(std::string(isKey ? "the key " : "the integer ") + std::to_string(value) +
                      " does not fit the format's 32 bits");
    out_.WriteU32(kBlobTagInteger);
    out_.WriteU32(static_cast<std::uint32_t>(value));
    return true;
}

// Only userdata made by the reader carries its own size as type tag; anything else would
// expose (or overrun) memory of unknown layout, so it goes out as a null and is dropped on reading.
void ScriptValueWriter::WriteUserData()
{
    SQUserPointer memory = nullptr;
    SQUserPointer typeTag = nullptr;
    sq_getuserdata(vm_, -1, &memory, &typeTag);
    // This library pads every userdata by SQ_ALIGNMENT bytes and reports the padded size.
    const SQInteger reported = sq_getsize(vm_, -1);
    const auto size = static_cast<std::uintptr_t>(reported > SQ_ALIGNMENT ? reported - SQ_ALIGNMENT : 0);
    if (reinterpret_cast<std::uintptr_t>(typeTag) != size || size > kMaxTableBodyBytes) {
        out_.WriteU32(kBlobTagNull);
        return;
    }
    out_.WriteU32(kBlobTagUserData);
    out_.WriteU32(static_cast<std::uint32_t>(size));
    out_.WriteBytes(memory, size);
}

// The key is at -2. Names it in the path of the entry being written.
bool ScriptValueWriter::WriteKey()
{
    if (sq_gettype(vm_, -2) == OT_INTEGER) {
        SQInteger key = 0;
        sq_getinteger(vm_, -2, &key);
        path_.back() = "[" + std::to_string(key) + "]";
        return WriteInteger(-2, true);
    }
    const SQChar* text = nullptr;
    sq_getstring(vm_, -2, &text);
    const std::string name(text, static_cast<std::size_t>(sq_getsize(vm_, -2)));
    path_.back() = (path_.size() == 1 ? "" : ".") + name.substr(0, name.find('\0'));
    return WriteString(-2, true);
}

// The key is at -2 and the value at -1.
bool ScriptValueWriter::WriteEntry(int depth)
{
    const SQObjectType keyType = sq_gettype(vm_, -2);
    if (keyType != OT_INTEGER && keyType != OT_STRING)
        return true;  // float, bool and other keys drop the whole entry: the format has no tag for them
    if (!WriteKey())
        return false;

    const SQObjectType valueType = sq_gettype(vm_, -1);
    switch (valueType) {
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(vm_, -1, &value);
        out_.WriteU32(kBlobTagBool);
        out_.WriteByte(value ? 1 : 0);
        return true;
    }
    case OT_INTEGER:
        return WriteInteger(-1, false);
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm_, -1, &value);
        const float single = static_cast<float>(value);
        std::uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        out_.WriteU32(kBlobTagFloat);
        out_.WriteU32(bits);
        return true;
    }
    case OT_STRING:
        return WriteString(-1, false);
    case OT_TABLE:
        out_.WriteU32(kBlobTagTable);
        return WriteEntries(sq_gettop(vm_), depth + 1);
    case OT_ARRAY: {
        const SQInteger count = sq_getsize(vm_, -1);
        out_.WriteU32(kBlobTagArray);
        out_.WriteU32(static_cast<std::uint32_t>(count));
        return count == 0 || WriteEntries(sq_gettop(vm_), depth + 1);
    }
    case OT_USERDATA:
        WriteUserData();
        return true;
    default:
        // Closures, instances, classes and the like: the tag alone; the reader drops the entry.
        out_.WriteU32(static_cast<std::uint32_t>(valueType));
        return true;
    }
}

bool ScriptValueWriter::WriteEntries(SQInteger containerIndex, int depth)
{
    if (depth > kMaxBlobNesting)
        return Refuse("nested deeper than " + std::to_string(kMaxBlobNesting) + " levels (a table that holds itself?)");
    path_.emplace_back();
    sq_pushnull(vm_);
    while (SQ_SUCCEEDED(sq_next(vm_, containerIndex))) {
        bool ok = WriteEntry(depth);
        if (ok && out_.Size() > kMaxTableBodyBytes)
            ok = Refuse("the table takes more than " + std::to_string(kMaxTableBodyBytes) + " bytes");
        sq_pop(vm_, 2);
        if (!ok) {
            sq_pop(vm_, 1);
            return false;
        }
    }
    sq_pop(vm_, 1);
    path_.pop_back();
    out_.WriteU32(kBlobEndTag);
    return out_.Size() <= kMaxTableBodyBytes || Refuse("the table takes more than " + std::to_string(kMaxTableBodyBytes) + " bytes");
}

}  // namespace

bool WriteScriptValue(BlobWriter& buffer, HSQUIRRELVM vm, const HSQOBJECT& object, std::string* refusal)
{
    if (object._type != OT_TABLE && object._type != OT_ARRAY) {
        buffer.WriteU32(kBlobEndTag);
        return true;
    }
    // Each nesting level holds its container, an iterator, a key and a value on the stack.
    if (SQ_FAILED(sq_reservestack(vm, 4 * kMaxBlobNesting + 8))) {
        if (refusal != nullptr)
            *refusal = "no room on the script stack to walk the table";
        return false;
    }
    const SQInteger top = sq_gettop(vm);
    sq_pushobject(vm, object);
    ScriptValueWriter writer(buffer, vm);
    const bool ok = writer.WriteEntries(top + 1, 1);
    sq_settop(vm, top);
    if (!ok && refusal != nullptr)
        *refusal = writer.Refusal();
    return ok;
}

}  // namespace GX4
