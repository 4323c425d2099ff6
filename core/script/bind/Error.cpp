/*
 * Turns a text into the script error of the running native call.
 */
#include "core/script/bind/Error.h"

namespace Sqrat {

SQInteger RaiseError(HSQUIRRELVM v, const std::string& text)
{
    return sq_throwerror(v, text.c_str());
}

}  // namespace Sqrat
