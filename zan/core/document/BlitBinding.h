#pragma once

// The blit methods layers and players share: BitBlt (x, y, w, h, resource, sx, sy, blend, alpha),
// BitBltPS (..., shader) with blend 1 and the caller's alpha, StretchBlt (x, y, w, h, resource,
// sx, sy, sw, sh) with the caller's blend, alpha and shader. Another argument count raises
// "Invalid arguments."; a call on no object, or with a resource that is no instance, raises
// "Faild to BitBlt. Invalid args.".

#include "core/script/bind/Sqrat.h"
#include "zan/core/document/ScriptResource.h"
#include "zan/core/document/RenderCommand.h"

#include <squirrel.h>

#include <optional>

namespace Zan {

// A number argument as the script holds it; nothing for any other value.
struct BlitNumber {
    bool isFloat;
    SQInteger integer;
    SQFloat real;
    static std::optional<BlitNumber> Read(HSQUIRRELVM v, SQInteger idx)
    {
        BlitNumber number{sq_gettype(v, idx) == OT_FLOAT, 0, 0};
        if (number.isFloat ? SQ_SUCCEEDED(sq_getfloat(v, idx, &number.real))
                           : sq_gettype(v, idx) == OT_INTEGER && SQ_SUCCEEDED(sq_getinteger(v, idx, &number.integer)))
            return number;
        return std::nullopt;
    }
};

// A number of a blit: numbers convert (floats only within the 32-bit range), anything else
// reads as 0.
struct BlitInteger {
    int value;
    static BlitInteger FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        const std::optional<BlitNumber> number = BlitNumber::Read(v, idx);
        if (!number)
            return {0};
        if (!number->isFloat)
            return {static_cast<int>(number->integer)};
        return {number->real > -2147483648.0 && number->real < 2147483648.0 ? static_cast<int>(number->real) : 0};
    }
};

struct BlitFloat {
    float value;
    static BlitFloat FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        const std::optional<BlitNumber> number = BlitNumber::Read(v, idx);
        if (!number)
            return {0.0f};
        return {number->isFloat ? static_cast<float>(number->real) : static_cast<float>(number->integer)};
    }
};

// The resource argument: the resource behind an instance (null for an unknown one).
struct BlitResource {
    Resource* resource;
    bool isInstance;
    static BlitResource FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        return {ResourceFromScript(v, idx), sq_gettype(v, idx) == OT_INSTANCE};
    }
};

// Binds the three blits on bound, whose objects (C) offer QueueBlit(command, resource);
// defaults(object) gives what a blit takes from its caller.
template <class C, class Bound, class Defaults>
void BindBlits(Bound& bound, Defaults defaults)
{
    using I = BlitInteger;
    // The instance at 1 is checked here, after the argument count, with the blits' own error.
    auto target = [](HSQUIRRELVM v, const BlitResource& resource) -> C& {
        C* object = Sqrat::GetInstance<C>(v, 1);
        if (object == nullptr || !resource.isInstance)
            throw Sqrat::Exception("Faild to BitBlt. Invalid args.");
        return *object;
    };
    constexpr char kInvalidArguments[] = "Invalid arguments.";
    bound
        .StaticFunc("BitBlt",
                    [target](HSQUIRRELVM v, I x, I y, I w, I h, BlitResource resource, I sx, I sy, I blend,
                             BlitFloat alpha) {
                        target(v, resource)
                            .QueueBlit(MakeBlit(x.value, y.value, w.value, h.value, sx.value, sy.value, w.value,
                                                h.value, blend.value, alpha.value, -1),
                                       resource.resource);
                    },
                    kInvalidArguments)
        .StaticFunc("BitBltPS",
                    [target, defaults](HSQUIRRELVM v, I x, I y, I w, I h, BlitResource resource, I sx, I sy,
                                       I shader) {
                        C& object = target(v, resource);
                        object.QueueBlit(MakeBlit(x.value, y.value, w.value, h.value, sx.value, sy.value, w.value,
                                                  h.value, 1, defaults(object).alpha, shader.value),
                                         resource.resource);
                    },
                    kInvalidArguments)
        .StaticFunc("StretchBlt",
                    [target, defaults](HSQUIRRELVM v, I x, I y, I w, I h, BlitResource resource, I sx, I sy, I sw,
                                       I sh) {
                        C& object = target(v, resource);
                        const BlitDefaults now = defaults(object);
                        object.QueueBlit(MakeBlit(x.value, y.value, w.value, h.value, sx.value, sy.value, sw.value,
                                                  sh.value, now.blendMode, now.alpha, now.shader),
                                         resource.resource);
                    },
                    kInvalidArguments);
}

}  // namespace Zan
