/*
 * Binds the script's text-input functions, each acting on the IME held by the calling machine's
 * system. CallingIME reaches the IME through the system's shared pointer. When there is no system
 * or no IME, every function does nothing, and IsFinishedIME answers true. GetIMEState copies the
 * result of one GetState call into a table the script passes. The other four forward to Begin,
 * Stop, SetText and SetCursor.
 */
#include "app/ime/IME.h"
#include "app/script/functions/NativeArguments.h"
#include "app/script/functions/SystemFunctions.h"

#include <memory>
#include <string>
#include <vector>

namespace Orrery {
namespace {

GX4::IME* CallingIME(HSQUIRRELVM v)
{
    ISystem* system = CallingSystem(v);
    // A system with no IME slot and a slot holding an empty pointer both give null.
    std::shared_ptr<GX4::IME>* ime = system != nullptr ? system->GetIME() : nullptr;
    return ime != nullptr ? ime->get() : nullptr;
}

void SetString(HSQUIRRELVM v, const char* name, const std::string& value)
{
    sq_pushstring(v, name, -1);
    sq_pushstring(v, value.c_str(), static_cast<SQInteger>(value.size()));
    // Index 2 is the table argument: the key and value pushed on top are popped and stored there
    // as a new slot.
    sq_newslot(v, 2, SQFalse);
}

// Raw: fills the table it is given, and takes any other arguments.
SQInteger GetIMEState(HSQUIRRELVM v)
{
    GX4::IME* ime = CallingIME(v);
    // Without a table as the first argument nothing is written, and the call answers null.
    if (ime == nullptr || sq_gettop(v) < 2 || sq_gettype(v, 2) != OT_TABLE)
        return 0;
    std::string text;
    std::string composition;
    std::vector<std::uint8_t> attributes;
    std::int32_t cursor = 0;
    ime->GetState(text, composition, attributes, cursor);
    SetString(v, "text", text);
    SetString(v, "composition", composition);
    sq_pushstring(v, "attr", -1);
    sq_newarray(v, 0);
    // One integer per attribute byte, in the order GetState gave them.
    for (const std::uint8_t attribute : attributes) {
        sq_pushinteger(v, attribute);
        sq_arrayappend(v, -2);
    }
    sq_newslot(v, 2, SQFalse);
    sq_pushstring(v, "cursor", -1);
    sq_pushinteger(v, cursor);
    sq_newslot(v, 2, SQFalse);
    return 0;
}

// BeginIME(mode = true, allowed characters = null). Raw: both arguments are optional.
SQInteger BeginIME(HSQUIRRELVM v)
{
    if (GX4::IME* ime = CallingIME(v)) {
        // A missing or non-bool mode allows the input method; a missing or non-string character
        // set passes null, which lifts the restriction.
        const bool mode = BoolArgument(v, 2).value_or(true);
        const std::optional<std::string> allowed = StringArgument(v, 3);
        ime->Begin(allowed ? allowed->c_str() : nullptr, mode);
    }
    return 0;
}

// Stops input only: the IME stays registered for the next BeginIME; the System ends it.
void EndIME(HSQUIRRELVM v)
{
    if (GX4::IME* ime = CallingIME(v))
        ime->Stop();
}

// Raw: takes what it is given, a missing text included.
SQInteger SetIMEText(HSQUIRRELVM v)
{
    GX4::IME* ime = CallingIME(v);
    if (const std::optional<std::string> text = StringArgument(v, 2); ime != nullptr && text)
        ime->SetText(*text);
    return 0;
}

// Raw: as SetIMEText.
SQInteger SetIMECursor(HSQUIRRELVM v)
{
    GX4::IME* ime = CallingIME(v);
    // A position that is not an integer, a float included, is ignored.
    if (const std::optional<std::int32_t> position = IntegerArgument(v, 2); ime != nullptr && position)
        ime->SetCursor(*position);
    return 0;
}

bool IsFinishedIME(HSQUIRRELVM v)
{
    GX4::IME* ime = CallingIME(v);
    // With no IME there is nothing to wait for, so a script polling this stops waiting.
    return ime == nullptr || ime->IsFinished();
}

}  // namespace

void RegisterImeFunctions(Sqrat::Table& table)
{
    table.SquirrelFunc("GetIMEState", &GetIMEState);
    table.SquirrelFunc("BeginIME", &BeginIME);
    table.FuncIgnoringArguments("EndIME", &EndIME);
    table.SquirrelFunc("SetIMEText", &SetIMEText);
    table.SquirrelFunc("SetIMECursor", &SetIMECursor);
    table.FuncIgnoringArguments("IsFinishedIME", &IsFinishedIME);
}

}  // namespace Orrery
