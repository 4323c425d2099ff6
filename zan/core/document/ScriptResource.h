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

#include "zan/core/document/RenderCommand.h"

namespace Zan {

// What a blit takes from its caller rather than its arguments.
struct BlitDefaults {
    int blendMode = 0;
    float alpha = 1.0f;
    int shader = -1;
};

}  // namespace Zan
