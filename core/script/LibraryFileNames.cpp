#include "core/script/LibraryFileNames.h"

#include "core/script/LibraryCalls.h"
#include "core/script/PathArgument.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace Orrery {
namespace {

struct NamedCall {
    const char* owner;  // the class holding the function; none for the root table
    const char* member;
    const char* call;   // the name the error gives
    unsigned names;     // bit n set: stack index n (1 is `this`) is a name
};

constexpr unsigned Name(int index) { return 1u << index; }

constexpr NamedCall kCalls[] = {
    {"file", "constructor", "file", Name(2)},
    {nullptr, "dofile", "dofile", Name(2)},
    {nullptr, "loadfile", "loadfile", Name(2)},
    {nullptr, "writeclosuretofile", "writeclosuretofile", Name(2)},
    {nullptr, "remove", "remove", Name(2)},
    {nullptr, "rename", "rename", Name(2) | Name(3)},
};

bool HoldsCutName(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar* text = nullptr;
    if (sq_gettype(v, idx) != OT_STRING || SQ_FAILED(sq_getstring(v, idx, &text)))
        return false;
    return !IsWholeName(std::string_view(text, static_cast<std::size_t>(sq_getsize(v, idx))));
}

// Stack on entry: the call's arguments, then the library's function (the free variable).
template <std::size_t Index>
SQInteger GuardedCall(HSQUIRRELVM v)
{
    const NamedCall& guarded = kCalls[Index];
    const SQInteger original = sq_gettop(v);
    const SQInteger arguments = original - 1;
    for (SQInteger idx = 2; idx <= arguments && idx < 32; ++idx) {
        if ((guarded.names & Name(static_cast<int>(idx))) != 0 && HoldsCutName(v, idx)) {
            const std::string error = std::string(guarded.call) + ": a name with a NUL byte inside names no file";
            return sq_throwerror(v, error.c_str());
        }
    }
    return CallOriginal(v, original, arguments);
}

template <std::size_t... Index>
constexpr std::array<SQFUNCTION, sizeof...(Index)> GuardsOf(std::index_sequence<Index...>)
{
    return {&GuardedCall<Index>...};
}

constexpr auto kGuards = GuardsOf(std::make_index_sequence<std::size(kCalls)>{});

// Pushes the table or class a call lives in; false (nothing pushed) when it is missing.
bool PushOwner(HSQUIRRELVM v, const char* owner)
{
    if (owner != nullptr)
        return PushGlobal(v, owner);
    sq_pushroottable(v);
    return true;
}

}  // namespace

void GuardLibraryFileNames(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    for (std::size_t i = 0; i < kGuards.size(); ++i) {
        if (!PushOwner(v, kCalls[i].owner))
            continue;
        sq_pushstring(v, kCalls[i].member, -1);
        sq_pushstring(v, kCalls[i].member, -1);
        if (SQ_SUCCEEDED(sq_rawget(v, -3))) {
            sq_newclosure(v, kGuards[i], 1);
            sq_setnativeclosurename(v, -1, kCalls[i].call);
            sq_rawset(v, -3);
        }
        sq_settop(v, top);
    }
}

}  // namespace Orrery
