/*
 * Wraps a Squirrel VM for tests. Eval compiles "return " plus an expression and calls it with the
 * root table as this. It adds a reference to the result and keeps it in held_; the destructor
 * releases each one before closing the VM. Dump pushes an object, renders it through DumpTop and
 * pops it again. DumpTop recurses into arrays and tables, so neither call changes the stack
 * height.
 */
#include "ScriptTestVm.h"

#include <algorithm>
#include <cstdio>
#include <utility>

ScriptTestVm::ScriptTestVm(SQInteger stackSize) : vm_(sq_open(stackSize)) {}

ScriptTestVm::~ScriptTestVm()
{
    for (HSQOBJECT& object : held_)
        sq_release(vm_, &object);
    sq_close(vm_);
}

HSQOBJECT ScriptTestVm::Eval(const std::string& expression)
{
    HSQOBJECT result;
    // Stays null when compiling or calling fails, and Eval returns it as null then.
    sq_resetobject(&result);
    const std::string source = "return " + expression;
    const SQInteger top = sq_gettop(vm_);
    if (SQ_SUCCEEDED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "test", SQTrue))) {
        sq_pushroottable(vm_);
        if (SQ_SUCCEEDED(sq_call(vm_, 1, SQTrue, SQTrue))) {
            sq_getstackobj(vm_, -1, &result);
            // The reference keeps the value alive after sq_settop below drops the stack slot that
            // held it.
            sq_addref(vm_, &result);
            held_.push_back(result);
        }
    }
    // Restoring the saved top drops the closure, the root table and the result, or whatever a
    // failed step left, so tests can expect a top of 0.
    sq_settop(vm_, top);
    return result;
}

std::string ScriptTestVm::Dump(const HSQOBJECT& object)
{
    sq_pushobject(vm_, object);
    std::string text = DumpTop();
    sq_pop(vm_, 1);
    return text;
}

std::string ScriptTestVm::DumpTop()
{
    switch (sq_gettype(vm_, -1)) {
    case OT_NULL:
        return "null";
    case OT_BOOL: {
        SQBool value;
        sq_getbool(vm_, -1, &value);
        return value ? "true" : "false";
    }
    case OT_INTEGER: {
        SQInteger value;
        sq_getinteger(vm_, -1, &value);
        return std::to_string(value);
    }
    case OT_FLOAT: {
        SQFloat value;
        sq_getfloat(vm_, -1, &value);
        char text[64];
        // The trailing f sets floats apart from integers: 1.5 prints as 1.5f and 2.0 as 2f.
        std::snprintf(text, sizeof text, "%gf", static_cast<double>(value));
        return text;
    }
    case OT_STRING: {
        const SQChar* text;
        sq_getstring(vm_, -1, &text);
        // The length comes from sq_getsize, so strings holding NUL bytes print whole.
        return "\"" + std::string(text, static_cast<std::size_t>(sq_getsize(vm_, -1))) + "\"";
    }
    case OT_USERDATA: {
        SQUserPointer memory;
        SQUserPointer tag;
        sq_getuserdata(vm_, -1, &memory, &tag);
        const auto size = reinterpret_cast<std::uintptr_t>(tag);  // the reader's userdata: tag = size
        // A tag of 2 over the bytes 01 and AB gives userdata(2:01ab).
        std::string text = "userdata(" + std::to_string(reinterpret_cast<std::uintptr_t>(tag)) + ":";
        for (std::size_t i = 0; i < size; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(memory)[i]);
            text += hex;
        }
        return text + ")";
    }
    case OT_ARRAY:
    case OT_TABLE: {
        const bool isArray = sq_gettype(vm_, -1) == OT_ARRAY;
        sq_reservestack(vm_, 4);  // iterator, key, value and one more level's copy
        std::vector<std::pair<std::string, std::string>> slots;
        sq_pushnull(vm_);
        // sq_next pushes the key and then the value above the iterator. The value is popped first,
        // then the key, and the null iterator is popped after the loop.
        while (SQ_SUCCEEDED(sq_next(vm_, -2))) {
            std::string value = DumpTop();
            sq_pop(vm_, 1);
            std::string key = DumpTop();
            sq_pop(vm_, 1);
            slots.emplace_back(std::move(key), std::move(value));
        }
        sq_pop(vm_, 1);
        std::string text;
        if (isArray) {
            for (auto& slot : slots)
                text += (text.empty() ? "" : ",") + slot.second;
            return "[" + text + "]";
        }
        // Sorting the key and value pairs makes the text independent of the table's iteration
        // order; arrays keep their own order.
        std::sort(slots.begin(), slots.end());
        for (auto& slot : slots)
            text += (text.empty() ? "" : ",") + slot.first + "=" + slot.second;
        return "{" + text + "}";
    }
    default:
        return "other";
    }
}
