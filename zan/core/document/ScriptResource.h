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

#include "zan/core/document/RenderCommand.h"

namespace Zan {

enum class BlitKind { kBitBlt, kBitBltPS, kStretchBlt };

// The number of script arguments of each native blit method.
constexpr SQInteger BlitArgumentCount(BlitKind kind) { return kind == BlitKind::kBitBltPS ? 8 : 9; }

// What a blit takes from its caller rather than its arguments.
struct BlitDefaults {
    int blendMode = 0;
    float alpha = 1.0f;
    int shader = -1;
};

// The command of a native blit call (arguments from 2; the resource at 6 is the caller's):
// BitBlt (x, y, w, h, resource, sx, sy, blend, alpha), BitBltPS (..., shader) with blend 1
// and the caller's alpha, StretchBlt (x, y, w, h, resource, sx, sy, sw, sh) with the caller's
// blend, alpha and shader.
inline RenderCommand ReadBlitArguments(HSQUIRRELVM v, BlitKind kind, const BlitDefaults& defaults)
{
    auto integer = [v](SQInteger idx) { return IntegerArgument(v, idx); };
    switch (kind) {
    case BlitKind::kBitBlt:
        return MakeBlit(integer(2), integer(3), integer(4), integer(5), integer(7), integer(8), integer(4), integer(5),
                        integer(9), FloatArgument(v, 10), -1);
    case BlitKind::kBitBltPS:
        return MakeBlit(integer(2), integer(3), integer(4), integer(5), integer(7), integer(8), integer(4), integer(5), 1,
                        defaults.alpha, integer(9));
    case BlitKind::kStretchBlt:
        break;
    }
    return MakeBlit(integer(2), integer(3), integer(4), integer(5), integer(7), integer(8), integer(9), integer(10),
                    defaults.blendMode, defaults.alpha, defaults.shader);
}

}  // namespace Zan
