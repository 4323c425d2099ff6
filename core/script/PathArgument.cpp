/*
 * Turns script values into file names only when their text holds no NUL byte. Each entry point
 * reads the text its own way, then filters it through WholeName.
 */
#include "core/script/PathArgument.h"

#include "core/script/bind/Convert.h"

namespace Orrery {
namespace {

std::optional<std::string> WholeName(std::string text)
{
    if (!IsWholeName(text))
        return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> PathArgument(const Sqrat::Object& value)
{
    if (value.GetType() != OT_STRING)
        return std::nullopt;
    return WholeName(value.Cast<std::string>());
}

std::optional<std::string> PathArgument(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar* text = nullptr;
    // A missing, non-string or unreadable argument gives nothing. The size is read on its own, so
    // NUL bytes inside the text are kept for the check.
    if (idx > sq_gettop(v) || sq_gettype(v, idx) != OT_STRING || SQ_FAILED(sq_getstring(v, idx, &text)))
        return std::nullopt;
    return WholeName(std::string(text, static_cast<std::size_t>(sq_getsize(v, idx))));
}

bool IsRefusedName(const Sqrat::Object& value)
{
    return value.GetType() == OT_STRING && !IsWholeName(value.Cast<std::string>());
}

PathText PathText::FromScript(HSQUIRRELVM v, SQInteger idx)
{
    return {WholeName(Sqrat::detail::ReadText(v, idx))};
}

}  // namespace Orrery
