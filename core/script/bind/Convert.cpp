/*
 * Converts script stack values into the C++ integers, floats, truth values and text that
 * bound-function parameters take, and names script types for the errors those conversions throw.
 * Each reader switches on the value's script type and throws Exception through ThrowWrongType for
 * types it cannot take. ReadText leaves the stack top as it found it, including when it throws.
 */
#include "core/script/bind/Convert.h"

#include <cmath>
#include <limits>

namespace Sqrat::detail {

const char* TypeName(HSQUIRRELVM v, SQInteger idx)
{
    switch (sq_gettype(v, idx)) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA: return "userdata";
    case OT_CLOSURE: return "function";
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userpointer";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    case OT_OUTER: return "outer";
    }
    return "unknown";
}

// Gives, for example, "wrong type (integer expected, got table)"; it never returns, so the
// readers' default cases need no return.
void ThrowWrongType(HSQUIRRELVM v, SQInteger idx, const char* expected)
{
    throw Exception(std::string("wrong type (") + expected + " expected, got " + TypeName(v, idx) + ")");
}

SQInteger ReadInteger(HSQUIRRELVM v, SQInteger idx)
{
    switch (sq_gettype(v, idx)) {
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(v, idx, &value);
        return value;
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(v, idx, &value);
        // Out-of-range conversions are undefined in C++: clamp them.
        if (std::isnan(value))
            return 0;
        // The limit cast to SQFloat may round up (a 64-bit maximum becomes 2^63), so >= rather
        // than > catches every value the cast could not hold.
        if (value >= static_cast<SQFloat>(std::numeric_limits<SQInteger>::max()))
            return std::numeric_limits<SQInteger>::max();
        if (value <= static_cast<SQFloat>(std::numeric_limits<SQInteger>::min()))
            return std::numeric_limits<SQInteger>::min();
        // The cast truncates toward zero: 2.9 reads as 2 and -2.9 as -2.
        return static_cast<SQInteger>(value);
    }
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(v, idx, &value);
        return value ? 1 : 0;
    }
    // Null, strings, tables and all other types not handled above throw here.
    default: ThrowWrongType(v, idx, "integer");
    }
}

SQFloat ReadFloat(HSQUIRRELVM v, SQInteger idx)
{
    switch (sq_gettype(v, idx)) {
    // sq_getfloat also converts an integer, so both types share this branch.
    case OT_INTEGER:
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(v, idx, &value);
        return value;
    }
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(v, idx, &value);
        return value ? 1.0f : 0.0f;
    }
    default: ThrowWrongType(v, idx, "float");
    }
}

bool ReadTruth(HSQUIRRELVM v, SQInteger idx)
{
    SQBool value = SQFalse;
    // Uses the script's own truth test, so a value of any type reads without error.
    sq_tobool(v, idx, &value);
    return value != SQFalse;
}

std::string ReadText(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) == OT_STRING) {
        const SQChar* text = nullptr;
        sq_getstring(v, idx, &text);
        // The length comes from sq_getsize, so text with embedded zero bytes is kept whole instead
        // of ending at the first zero.
        return std::string(text, static_cast<std::size_t>(sq_getsize(v, idx)));
    }
    // sq_tostring pushes its result, so the top is saved to pop it afterwards.
    const SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_tostring(v, idx))) {
        // Restores the stack before throwing, so a failed conversion leaves nothing pushed.
        sq_settop(v, top);
        ThrowWrongType(v, idx, "string");
    }
    const SQChar* text = nullptr;
    sq_getstring(v, -1, &text);
    // A null text pointer yields an empty string.
    std::string result(text ? text : "", text ? static_cast<std::size_t>(sq_getsize(v, -1)) : 0);
    sq_settop(v, top);
    return result;
}

}  // namespace Sqrat::detail
