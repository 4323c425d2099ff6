#include "core/script/StandardLibraryGuards.h"

#include "core/script/CompiledRegexp.h"
#include "core/script/LibraryCalls.h"
#include "core/script/NativeCallStackLimit.h"
#include "host/os/StackRoom.h"
#include "host/text/Cp932.h"

#include <sqstdio.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

namespace Orrery {

namespace {

enum class Check {
    None,
    BlobSize,        // 0 .. kMaxScriptBlobBytes
    ArrayLength,     // 0 .. kMaxScriptArrayLength
    ReadSize,        // not negative
    Text,            // a text with no NUL byte
    TextStart,       // 0 .. length of the text argument before it, which holds no NUL byte
    Pattern,         // 1 .. kMaxRegexpPatternBytes bytes, none of them NUL, not ending in a lone
                     // backslash, with the stack to compile it
    ScriptFunction,  // not a native function
    StackLevel,      // a number not negative; the level passed on one further (see CallStackInfos)
    ThreadStackLevel,  // a number not negative, passed on as it is
    ThreadRun,       // kThreadRunStackReserve of the thread's stack left
};

// What `this` must be: the library's regexp functions take it as their own without a look.
enum class Self {
    Any,
    MadeRegexp,  // an instance of regexp (or a class derived from it) whose pattern is compiled
    NewRegexp,   // such an instance not yet constructed
    NewBlob,     // an instance of blob (or a class derived from it) not yet constructed
    NewFile,     // likewise of file
};

struct Guard {
    const char* call;    // the name the error gives
    SQInteger argument;  // stack index of the checked value (1 is `this`)
    Check check;
    Self self = Self::Any;
};

// One entry a guarded function; a wrapper finds its entry by index (a free variable).
constexpr Guard kGuards[] = {
    {"blob", 2, Check::BlobSize, Self::NewBlob},
    {"file", 2, Check::None, Self::NewFile},
    {"blob.resize", 2, Check::BlobSize},
    {"array", 2, Check::ArrayLength},
    {"array.resize", 2, Check::ArrayLength},
    {"stream.readblob", 2, Check::ReadSize},
    {"blob.readblob", 2, Check::ReadSize},
    {"file.readblob", 2, Check::ReadSize},
    {"regexp", 2, Check::Pattern, Self::NewRegexp},
    {"regexp.search", 3, Check::TextStart, Self::MadeRegexp},
    {"regexp.capture", 3, Check::TextStart, Self::MadeRegexp},
    {"regexp.match", 2, Check::Text, Self::MadeRegexp},
    {"regexp.subexpcount", 1, Check::None, Self::MadeRegexp},
    {"newthread", 2, Check::ScriptFunction},
    {"getstackinfos", 2, Check::StackLevel},
    {"thread.getstackinfos", 2, Check::ThreadStackLevel},
    {"thread.call", 1, Check::ThreadRun},
    {"thread.wakeup", 1, Check::ThreadRun},
    {"thread.wakeupthrow", 1, Check::ThreadRun},
};

std::string NumberText(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) == OT_INTEGER) {
        SQInteger value = 0;
        sq_getinteger(v, idx, &value);
        return std::to_string(value);
    }
    SQFloat value = 0;
    sq_getfloat(v, idx, &value);
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Whether the number at idx lies in [low, high]; a float is compared by its value, so one
// beyond the integers (or NaN) is outside.
bool NumberWithin(HSQUIRRELVM v, SQInteger idx, SQInteger low, SQInteger high)
{
    if (sq_gettype(v, idx) == OT_INTEGER) {
        SQInteger value = 0;
        sq_getinteger(v, idx, &value);
        return value >= low && value <= high;
    }
    SQFloat value = 0;
    sq_getfloat(v, idx, &value);
    const double number = static_cast<double>(value);
    return !std::isnan(number) && number >= static_cast<double>(low) && number <= static_cast<double>(high);
}

// The bytes of the string at idx, NUL bytes among them.
std::string_view StringAt(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar* bytes = nullptr;
    sq_getstring(v, idx, &bytes);
    return {bytes, static_cast<std::size_t>(sq_getsize(v, idx))};
}

SQInteger Refuse(HSQUIRRELVM v, const Guard& guard, const std::string& why)
{
    return sq_throwerror(v, (std::string(guard.call) + ": " + why).c_str());
}

SQInteger RefuseShortStack(HSQUIRRELVM v, const Guard& guard, SQInteger patternBytes)
{
    return Refuse(v, guard,
                  "the pattern of " + std::to_string(patternBytes) + " bytes needs more native stack than is left");
}

// The pattern of regexp(pattern): the library takes it up to its first NUL and writes past the
// nodes it made room for when that leaves nothing; after a backslash it takes the next byte
// whatever it is, so after a last one it goes on past the string's end; it compiles and matches
// by recursing once an element, so the length bounds the native stack the pattern can take.
SQInteger CheckPattern(HSQUIRRELVM v, const Guard& guard, SQInteger idx)
{
    if (sq_gettype(v, idx) != OT_STRING)
        return SQ_OK;
    const std::string_view pattern = StringAt(v, idx);
    const auto length = static_cast<SQInteger>(pattern.size());
    if (length == 0)
        return Refuse(v, guard, "the pattern is empty");
    if (pattern.find('\0') != std::string_view::npos)
        return Refuse(v, guard, "the pattern holds a NUL byte");
    if (length > kMaxRegexpPatternBytes)
        return Refuse(v, guard,
                      "the pattern of " + std::to_string(length) + " bytes is longer than " +
                          std::to_string(kMaxRegexpPatternBytes));
    // npos + 1 is 0: a pattern of backslashes alone.
    const std::size_t trailingBackslashes = pattern.size() - (pattern.find_last_not_of('\\') + 1);
    if (trailingBackslashes % 2 == 1)
        return Refuse(v, guard, "the pattern ends in a lone backslash");
    if (Host::StackRoomLeft() < RegexpStackNeed(length))
        return RefuseShortStack(v, guard, length);
    return SQ_OK;
}

// The library's regexp functions read a text up to its first NUL.
SQInteger CheckText(HSQUIRRELVM v, const Guard& guard, SQInteger idx)
{
    if (sq_gettype(v, idx) == OT_STRING && StringAt(v, idx).find('\0') != std::string_view::npos)
        return Refuse(v, guard, "the text holds a NUL byte");
    return SQ_OK;
}

// Marks the regexp class, so that `this` is known for one of its instances (or of a class
// derived from it) whatever a script did to the name regexp.
const char kRegexpTag = 0;

// The tags the library gives its blob and file classes (its stream tag and the class's number),
// which its own functions check `this` against; its constructors do not.
const SQUserPointer kBlobTag = reinterpret_cast<SQUserPointer>(std::uintptr_t{SQSTD_STREAM_TYPE_TAG | 2});
const SQUserPointer kFileTag = reinterpret_cast<SQUserPointer>(std::uintptr_t{SQSTD_STREAM_TYPE_TAG | 1});

// Answers SQ_OK when `this` is what the call needs. A constructor runs only on a new instance of
// its own class: run on another's, or again, it would put its own kind of memory where the
// instance's functions read theirs.
SQInteger CheckSelf(HSQUIRRELVM v, const Guard& guard)
{
    if (guard.self == Self::Any)
        return SQ_OK;
    if (guard.self == Self::NewBlob || guard.self == Self::NewFile) {
        const bool blob = guard.self == Self::NewBlob;
        SQUserPointer held = nullptr;
        if (SQ_FAILED(sq_getinstanceup(v, 1, &held, blob ? kBlobTag : kFileTag)))
            return Refuse(v, guard, blob ? "this is no blob instance" : "this is no file instance");
        if (held != nullptr)
            return Refuse(v, guard, blob ? "this blob is already constructed" : "this file is already constructed");
        return SQ_OK;
    }
    SQUserPointer compiled = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &compiled, const_cast<char*>(&kRegexpTag))))
        return Refuse(v, guard, "this is no regexp instance");
    if (guard.self == Self::MadeRegexp && compiled == nullptr)
        return Refuse(v, guard, "this regexp was never constructed");
    if (guard.self == Self::NewRegexp && compiled != nullptr)
        return Refuse(v, guard, "this regexp is already constructed");
    return SQ_OK;
}

// Answers SQ_OK when the call may go to the library, or the raised error.
SQInteger CheckArgument(HSQUIRRELVM v, const Guard& guard, SQInteger arguments)
{
    const SQInteger idx = guard.argument;
    // The text is checked whether a start follows it or not.
    if (guard.check == Check::TextStart && idx - 1 <= arguments && SQ_FAILED(CheckText(v, guard, idx - 1)))
        return SQ_ERROR;
    if (idx > arguments || guard.check == Check::None)
        return SQ_OK;
    if (guard.check == Check::Pattern)
        return CheckPattern(v, guard, idx);
    if (guard.check == Check::Text)
        return CheckText(v, guard, idx);
    if (guard.check == Check::ThreadRun) {
        if (Host::StackRoomLeft() < kThreadRunStackReserve)
            return Refuse(v, guard, "threads nested too deep for the native stack");
        return SQ_OK;
    }
    const SQObjectType type = sq_gettype(v, idx);
    if (guard.check == Check::ScriptFunction) {
        if (type == OT_NATIVECLOSURE)
            return Refuse(v, guard, "a native function cannot run as a thread");
        return SQ_OK;
    }
    // Other types reach the library, whose own check names them.
    if (type != OT_INTEGER && type != OT_FLOAT)
        return SQ_OK;
    const std::string value = NumberText(v, idx);
    switch (guard.check) {
    case Check::BlobSize:
        if (!NumberWithin(v, idx, 0, kMaxScriptBlobBytes))
            return Refuse(v, guard, "size " + value + " is outside 0 to " + std::to_string(kMaxScriptBlobBytes) + " bytes");
        break;
    case Check::ArrayLength:
        if (!NumberWithin(v, idx, 0, kMaxScriptArrayLength))
            return Refuse(v, guard,
                          "length " + value + " is outside 0 to " + std::to_string(kMaxScriptArrayLength) + " elements");
        break;
    case Check::ReadSize:
        if (!NumberWithin(v, idx, 0, std::numeric_limits<SQInteger>::max()))
            return Refuse(v, guard, "size " + value + (value[0] == '-' ? " is negative" : " is beyond any stream"));
        break;
    case Check::StackLevel:
    case Check::ThreadStackLevel:
        // A level past the stack is the library's null, however far.
        if (!NumberWithin(v, idx, 0, std::numeric_limits<SQInteger>::max()) && value[0] == '-')
            return Refuse(v, guard, "level " + value + " is negative");
        break;
    case Check::TextStart: {
        if (sq_gettype(v, idx - 1) != OT_STRING)
            return SQ_OK;
        const SQInteger length = sq_getsize(v, idx - 1);
        if (!NumberWithin(v, idx, 0, length))
            return Refuse(v, guard, "start " + value + " is outside the text (0 to " + std::to_string(length) + ")");
        break;
    }
    case Check::None:
    case Check::Text:
    case Check::Pattern:
    case Check::ScriptFunction:
    case Check::ThreadRun:
        break;
    }
    return SQ_OK;
}

// getstackinfos(level) counts its levels from itself, and this guard is a level of its own
// between the script and the library's function: the level goes `shift` (1) further, so that
// level 0 is still getstackinfos (the guard bears its name) and 1 the script that called it. A
// thread's getstackinfos counts on the thread's own stack (shift 0). The library turns a float
// into an integer as it is: one beyond the integers turned negative.
SQInteger CallStackInfos(HSQUIRRELVM v, SQInteger original, SQInteger levelAt, SQInteger shift)
{
    const SQObjectType type = sq_gettype(v, levelAt);
    if (type != OT_INTEGER && type != OT_FLOAT)
        return CallOriginal(v, original, levelAt);  // the library names the wrong type
    SQInteger level = 0;
    if (sq_gettype(v, levelAt) == OT_FLOAT) {
        SQFloat value = 0;
        sq_getfloat(v, levelAt, &value);
        // NaN and numbers beyond the integers ask for a level past any stack.
        level = static_cast<double>(value) < 0x1p62 ? static_cast<SQInteger>(value) : SQInteger{1} << 62;
    } else {
        sq_getinteger(v, levelAt, &level);
    }
    sq_push(v, original);
    sq_push(v, 1);
    sq_pushinteger(v, std::min(level, std::numeric_limits<SQInteger>::max() - shift) + shift);
    if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse)))
        return SQ_ERROR;
    return 1;
}

// Stack on entry: the call's arguments, then the two free variables, the guard's index and the
// library's function (found by type: the machine gives them in its own order).
SQInteger GuardedCall(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    const bool indexOnTop = sq_gettype(v, top) == OT_INTEGER;
    const SQInteger original = indexOnTop ? top - 1 : top;
    const SQInteger arguments = top - 2;
    SQInteger index = 0;
    sq_getinteger(v, indexOnTop ? top : top - 1, &index);
    const Guard& guard = kGuards[index];
    if (SQ_FAILED(CheckSelf(v, guard)) || SQ_FAILED(CheckArgument(v, guard, arguments)))
        return SQ_ERROR;
    if (guard.check == Check::StackLevel && arguments == guard.argument)
        return CallStackInfos(v, original, guard.argument, 1);
    if (guard.check == Check::ThreadStackLevel && arguments == guard.argument)
        return CallStackInfos(v, original, guard.argument, 0);
    if (guard.self == Self::NewRegexp) {
        if (SQ_FAILED(CallOriginal(v, original, arguments)))
            return SQ_ERROR;
        KeepCompiledRegexp(v, sq_getsize(v, guard.argument));
        return 1;
    }
    if (guard.self == Self::MadeRegexp) {
        SQUserPointer kept = nullptr;
        sq_getinstanceup(v, 1, &kept, nullptr);
        auto& regexp = *static_cast<CompiledRegexp*>(kept);
        if (Host::StackRoomLeft() < RegexpStackNeed(regexp.patternBytes))
            return RefuseShortStack(v, guard, regexp.patternBytes);
        return CallOnCompiledRegexp(v, regexp, original, arguments);
    }
    return CallOriginal(v, original, arguments);
}

// Calls the library's escape (at stack index original) on length bytes of text and appends its
// answer to out; false when it raised an error. The run goes with one letter after it, taken off
// the answer again: the library cuts the escape of a lone control byte short ("\x0").
bool EscapeRun(HSQUIRRELVM v, SQInteger original, const char* text, std::size_t length, std::string& out)
{
    std::string run(text, length);
    run += 'z';
    sq_push(v, original);
    sq_push(v, 1);
    sq_pushstring(v, run.data(), static_cast<SQInteger>(run.size()));
    if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) {
        sq_pop(v, 1);
        return false;
    }
    const SQChar* escaped = nullptr;
    if (sq_gettype(v, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -1, &escaped))) {
        std::size_t size = static_cast<std::size_t>(sq_getsize(v, -1));
        if (size > 0 && escaped[size - 1] == 'z')
            --size;
        out.append(escaped, size);
    }
    sq_pop(v, 2);
    return true;
}

// Whether the compiler reads this byte of a string literal as something other than itself.
bool OpensEscapeInLiteral(char byte)
{
    return byte == '\\' || byte == '"';
}

// Appends one code page 932 character as escape gives it. The compiler reads a literal byte by
// byte, so a character whose trail byte is a backslash (表, ソ, 能) would open an escape there:
// such a character goes as one \x escape a byte. The compiler reads at most two hex digits after
// \x, so a digit that follows is never taken into it.
void AppendCharacter(const char* character, std::size_t bytes, std::string& out)
{
    if (std::none_of(character, character + bytes, OpensEscapeInLiteral)) {
        out.append(character, bytes);
        return;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(character[i]);
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0f];
    }
}

// escape(text): the library writes each byte from 0x80 up as a negative number, beyond the room
// it set aside, and cuts the escape of a text of one control byte short. Runs of bytes below
// 0x80 still go to it, each with a letter after it (EscapeRun); the code page's characters (a
// lead byte with its trail, a one-byte character, a lone byte) are printable text and pass
// through whole, unless the compiler would read one of their bytes as the start of an escape.
// Stack on entry: the call's arguments, then the library's function (the free variable).
SQInteger GuardedEscape(HSQUIRRELVM v)
{
    const SQInteger original = sq_gettop(v);
    const SQInteger arguments = original - 1;
    const SQChar* text = nullptr;
    if (arguments != 2 || sq_gettype(v, 2) != OT_STRING || SQ_FAILED(sq_getstring(v, 2, &text))) {
        // Other calls are the library's as they are (its own refusals among them).
        return CallOriginal(v, original, arguments);
    }
    const auto length = static_cast<std::size_t>(sq_getsize(v, 2));
    std::string out;
    out.reserve(length);
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = at;
        while (end < length && static_cast<unsigned char>(text[end]) < 0x80)
            ++end;
        if (end > at && !EscapeRun(v, original, text + at, end - at, out))
            return SQ_ERROR;
        at = end;
        while (at < length && static_cast<unsigned char>(text[at]) >= 0x80) {
            const std::size_t bytes = Host::Cp932CharBytes(text + at, length - at);
            AppendCharacter(text + at, bytes, out);
            at += bytes;
        }
    }
    sq_pushstring(v, out.data(), static_cast<SQInteger>(out.size()));
    return 1;
}

// Replaces the function `member` of the container at the stack top (a table or a class) by
// its guarded form. The container stays on the stack.
void GuardMember(HSQUIRRELVM v, const char* member, SQInteger guardIndex)
{
    sq_pushstring(v, member, -1);
    sq_pushstring(v, member, -1);
    if (SQ_FAILED(sq_rawget(v, -3))) {
        sq_pop(v, 1);
        return;
    }
    if (sq_gettype(v, -1) != OT_NATIVECLOSURE) {
        sq_pop(v, 2);
        return;
    }
    sq_pushinteger(v, guardIndex);
    sq_newclosure(v, &GuardedCall, 2);
    sq_setnativeclosurename(v, -1, member);
    sq_rawset(v, -3);
}

SQInteger GuardIndex(const char* call)
{
    for (SQInteger i = 0; i < static_cast<SQInteger>(std::size(kGuards)); ++i)
        if (std::string(kGuards[i].call) == call)
            return i;
    return -1;
}

}  // namespace

void GuardStandardLibraries(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    GuardMember(v, "array", GuardIndex("array"));
    GuardMember(v, "newthread", GuardIndex("newthread"));
    GuardMember(v, "getstackinfos", GuardIndex("getstackinfos"));
    sq_pop(v, 1);

    sq_getdefaultdelegate(v, OT_ARRAY);
    GuardMember(v, "resize", GuardIndex("array.resize"));
    sq_pop(v, 1);

    sq_getdefaultdelegate(v, OT_THREAD);
    for (const char* member : {"getstackinfos", "call", "wakeup", "wakeupthrow"})
        GuardMember(v, member, GuardIndex((std::string("thread.") + member).c_str()));
    sq_pop(v, 1);

    // A derived class holds its own copy of the base's members: the stream's readblob is
    // guarded in each class that has it.
    for (const char* stream : {"stream", "blob", "file"}) {
        if (!PushGlobal(v, stream))
            continue;
        GuardMember(v, "readblob", GuardIndex((std::string(stream) + ".readblob").c_str()));
        if (std::string(stream) == "blob") {
            GuardMember(v, "constructor", GuardIndex("blob"));
            GuardMember(v, "resize", GuardIndex("blob.resize"));
        }
        if (std::string(stream) == "file")
            GuardMember(v, "constructor", GuardIndex("file"));
        sq_pop(v, 1);
    }

    sq_pushroottable(v);
    sq_pushstring(v, "escape", -1);
    sq_pushstring(v, "escape", -1);
    if (SQ_SUCCEEDED(sq_rawget(v, -3))) {
        sq_newclosure(v, &GuardedEscape, 1);
        sq_setnativeclosurename(v, -1, "escape");
        sq_rawset(v, -3);
    }
    sq_pop(v, 1);

    if (PushGlobal(v, "regexp")) {
        sq_settypetag(v, -1, const_cast<char*>(&kRegexpTag));
        GuardMember(v, "constructor", GuardIndex("regexp"));
        for (const char* member : {"search", "capture", "match", "subexpcount"})
            GuardMember(v, member, GuardIndex((std::string("regexp.") + member).c_str()));
        sq_pop(v, 1);
    }
    sq_settop(v, top);
}

}  // namespace Orrery
