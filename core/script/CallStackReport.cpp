/*
 * Formats the script call stack as text, read from three root arrays of file names, function names
 * and line numbers. BuildCallStackReport pushes the three arrays just above the caller's top. It
 * walks the length of the name array and reads one element of each array per frame. It then
 * restores the stack top. ShowCallStack writes the report to standard output.
 */
#include "core/script/ScriptHost.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace Orrery {

namespace {

// Each piece of the report is formatted into a buffer of this size.
constexpr std::size_t kPieceBufferBytes = 8192;
constexpr const char* kRule = "================\n";

// Pushes root[name] when it is an array; answers its length, or -1.
SQInteger PushRootArray(HSQUIRRELVM v, const char* name)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_get(v, -2))) {
        sq_reseterror(v);
        sq_pop(v, 1);
        // One slot is left pushed on every path, so the three calls land at top+1, top+2 and top+3
        // even when a name is missing.
        sq_pushnull(v);
        return -1;
    }
    sq_remove(v, -2);
    return sq_gettype(v, -1) == OT_ARRAY ? sq_getsize(v, -1) : -1;
}

// Pushes array[i] of the array at idx; false (nothing pushed) when there is no such element.
bool PushElement(HSQUIRRELVM v, SQInteger idx, SQInteger i)
{
    if (sq_gettype(v, idx) != OT_ARRAY || i >= sq_getsize(v, idx))
        return false;
    sq_pushinteger(v, i);
    // The key pushed above moves a negative index one slot further from the top.
    if (SQ_FAILED(sq_get(v, idx < 0 ? idx - 1 : idx))) {
        sq_reseterror(v);
        return false;
    }
    return true;
}

struct Text {
    bool isNull = false;
    std::string text;
};

std::optional<Text> ReadText(HSQUIRRELVM v, SQInteger idx, SQInteger i, bool nullAllowed)
{
    if (!PushElement(v, idx, i))
        return std::nullopt;
    std::optional<Text> result;
    const SQChar* text = nullptr;
    // A non-string, or a null when nulls are not allowed, gives nullopt; the element is popped
    // either way.
    if (sq_gettype(v, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
        result = Text{false, text};
    else if (nullAllowed && sq_gettype(v, -1) == OT_NULL)
        result = Text{true, std::string()};
    sq_pop(v, 1);
    return result;
}

std::optional<SQInteger> ReadLine(HSQUIRRELVM v, SQInteger idx, SQInteger i)
{
    if (!PushElement(v, idx, i))
        return std::nullopt;
    std::optional<SQInteger> result;
    const SQObjectType type = sq_gettype(v, -1);
    SQInteger line = 0;
    // Floats are accepted and converted to an integer by sq_getinteger.
    if ((type == OT_INTEGER || type == OT_FLOAT) && SQ_SUCCEEDED(sq_getinteger(v, -1, &line)))
        result = line;
    sq_pop(v, 1);
    return result;
}

template <class... A>
void AppendPiece(std::string& output, const char* format, A... args)
{
    // A piece longer than the buffer is cut by snprintf to 8191 characters.
    char piece[kPieceBufferBytes];
    std::snprintf(piece, sizeof piece, format, args...);
    output += piece;
}

}  // namespace

void BuildCallStackReport(HSQUIRRELVM v, std::string& output)
{
    const SQInteger top = sq_gettop(v);
    PushRootArray(v, "debug_call_stack_file");
    PushRootArray(v, "debug_call_stack_name");
    PushRootArray(v, "debug_call_stack_line");
    const SQInteger fileAt = top + 1;
    const SQInteger nameAt = top + 2;
    const SQInteger lineAt = top + 3;
    // Frames are counted from the name array alone; where the file or line array is shorter or
    // missing, PushElement fails and those frames are skipped.
    const SQInteger count = sq_gettype(v, nameAt) == OT_ARRAY ? sq_getsize(v, nameAt) : 0;
    if (count > 0) {
        output += kRule;
        output += "CallStack\n";
    }
    for (SQInteger i = 0; i < count; ++i) {
        const std::optional<Text> name = ReadText(v, nameAt, i, true);
        const std::optional<SQInteger> line = ReadLine(v, lineAt, i);
        const std::optional<Text> file = ReadText(v, fileAt, i, false);
        if (!name || !line || !file)
            continue;
        if (name->isNull)
            output += "Func=null ";
        else
            AppendPiece(output, "Func=%s ", name->text.c_str());
        // Lines are 32-bit in the report.
        AppendPiece(output, ": Line=%d ", static_cast<int>(static_cast<std::int32_t>(*line)));
        AppendPiece(output, ": File=%s\n", file->text.c_str());
    }
    // The closing rule is written even when there are no frames.
    output += kRule;
    // This drops the three pushed slots, leaving the stack as the caller had it.
    sq_settop(v, top);
}

SQInteger ShowCallStack(HSQUIRRELVM v)
{
    std::string report;
    BuildCallStackReport(v, report);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    // Returns 0, so the script call gets no return value.
    return 0;
}

}  // namespace Orrery
