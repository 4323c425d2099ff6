/*
 * Maps script instances back to the native Resource they wrap, and reads textures off resources.
 * Native classes register a cast under their type_index; ResourceFromScript checks that a value is
 * a binding-made instance, takes its record's class type, looks that up in the registry under the
 * mutex and applies the cast. TextureOfImage and TextureOfRenderTarget copy a texture handle out
 * only when the resource is of the matching kind.
 */
#include "zan/core/document/ScriptResource.h"

#include <map>
#include <mutex>

#include "core/script/bind/ClassData.h"
#include "core/script/bind/InstanceRecord.h"

namespace Zan {

namespace {

// Registry of casts from a bound object's pointer to Resource, shared by registration and lookup,
// so every access holds the mutex.
struct Casts {
    std::mutex mutex;
    std::map<std::type_index, Resource* (*)(void*)> byType;
};

Casts& KnownCasts()
{
    // A function-local static is built on first use, so registration from any static initialiser
    // finds it ready.
    static Casts casts;
    return casts;
}

}  // namespace

void RegisterResourceScriptType(std::type_index type, Resource* (*cast)(void*))
{
    Casts& casts = KnownCasts();
    std::lock_guard lock(casts.mutex);
    // Registering the same type again replaces its earlier cast.
    casts.byType[type] = cast;
}

Resource* ResourceFromScript(HSQUIRRELVM v, SQInteger idx)
{
    if (sq_gettype(v, idx) != OT_INSTANCE)
        return nullptr;
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &data, nullptr)) || data == nullptr) {
        sq_reseterror(v);
        return nullptr;
    }
    // Only instances made by the binding carry a record: script-made instances of script
    // classes have no user pointer, and the class must be one of the binding's.
    Sqrat::detail::ClassData* type = Sqrat::detail::ClassOfInstance(v, idx);
    if (type == nullptr)
        return nullptr;
    const auto* record = static_cast<const Sqrat::detail::InstanceRecord*>(data);
    if (record->object == nullptr || record->type == nullptr)
        return nullptr;
    Casts& casts = KnownCasts();
    std::lock_guard lock(casts.mutex);
    auto found = casts.byType.find(record->type->type);
    // An unregistered class gives null; the cast's static_cast applies the offset from the class
    // to its Resource base.
    return found != casts.byType.end() ? found->second(record->object) : nullptr;
}

}  // namespace Zan

#include "zan/core/resource/RenderTarget.h"
#include "zan/core/document/Layer.h"

namespace Zan {

bool TextureOfImage(Resource* resource, TextureHandle& texture)
{
    // Any other resource kind gives false and leaves texture as it was.
    auto* image = dynamic_cast<ImageResource*>(resource);
    if (image == nullptr)
        return false;
    texture = image->texture;
    return true;
}

bool TextureOfRenderTarget(Resource* resource, TextureHandle& texture)
{
    auto* target = dynamic_cast<RenderTarget*>(resource);
    if (target == nullptr)
        return false;
    texture = target->texture;
    return true;
}

}  // namespace Zan
