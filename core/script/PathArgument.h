#pragma once

// Where a script's text becomes the name of a file or folder. Every script-visible call that
// takes a name (to read, write, make, list, watch or delete) reads it through one of these, so
// that a name is taken whole or not at all: the system's file calls end a name at its first NUL
// byte, and "made\0up.dat" would otherwise stand for "made", a file the script never named.
// A refused name gives the call's failure result (false, 0, null, -1, its error), and the call
// touches nothing on disk or in the archives.
//
// Any thread that may use the value or machine given.

#include "core/script/bind/Object.h"

#include <squirrel.h>

#include <optional>
#include <string>
#include <string_view>

namespace Orrery {

// Whether text names a file as it stands: no NUL byte inside.
inline bool IsWholeName(std::string_view text)
{
    return text.find('\0') == std::string_view::npos;
}

// A path parameter of a bound function takes text only: the string form of another value
// ("(null : 0x(nil))") is no file name, so such a call answers its failure result instead, as it
// does for text that is no whole name.
std::optional<std::string> PathArgument(const Sqrat::Object& value);

// The same for the argument at idx of a plain native function; nothing when it is missing.
std::optional<std::string> PathArgument(HSQUIRRELVM v, SQInteger idx);

// Whether a value is text that no file is named by. A call whose name may be left out (a
// palette, a take) refuses such a name instead of going on without it.
bool IsRefusedName(const Sqrat::Object& value);

// A path parameter that takes the string form of any value, as text parameters do (a number
// names the file of its digits); name is nothing when that text is no whole name.
struct PathText {
    std::optional<std::string> name;
    static PathText FromScript(HSQUIRRELVM v, SQInteger idx);
};

}  // namespace Orrery
