#pragma once

#include <squirrel.h>

#include <typeindex>

namespace Zan {

class Resource;

// The resource behind the script instance at idx, or null when the value is no instance of a
// resource class known here. Resource classes are registered by type, since an instance only
// carries its own class's object pointer.
Resource* ResourceFromScript(HSQUIRRELVM v, SQInteger idx);

void RegisterResourceScriptType(std::type_index type, Resource* (*cast)(void*));

template <class C>
void RegisterResourceScriptType()
{
    RegisterResourceScriptType(typeid(C), [](void* object) -> Resource* { return static_cast<C*>(object); });
}

}  // namespace Zan

namespace Zan {

// Arguments of the native blit methods: numbers convert, anything else reads as 0.
inline int IntegerArgument(HSQUIRRELVM v, SQInteger idx)
{
    SQInteger integer = 0;
    SQFloat real = 0;
    if (sq_gettype(v, idx) == OT_INTEGER && SQ_SUCCEEDED(sq_getinteger(v, idx, &integer)))
        return static_cast<int>(integer);
    if (sq_gettype(v, idx) == OT_FLOAT && SQ_SUCCEEDED(sq_getfloat(v, idx, &real)) && real > -2147483648.0 &&
        real < 2147483648.0)
        return static_cast<int>(real);
    return 0;
}

inline float FloatArgument(HSQUIRRELVM v, SQInteger idx)
{
    SQInteger integer = 0;
    SQFloat real = 0;
    if (sq_gettype(v, idx) == OT_FLOAT && SQ_SUCCEEDED(sq_getfloat(v, idx, &real)))
        return static_cast<float>(real);
    if (sq_gettype(v, idx) == OT_INTEGER && SQ_SUCCEEDED(sq_getinteger(v, idx, &integer)))
        return static_cast<float>(integer);
    return 0.0f;
}

}  // namespace Zan
