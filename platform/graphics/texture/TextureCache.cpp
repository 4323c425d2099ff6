/*
 * Both calls hold the one mutex. operator[] inserts an empty weak entry for an unseen key, so even
 * a miss leaves a key behind.
 */
#include "platform/graphics/texture/TextureCache.h"

namespace GX4 {

TextureCache::ResourceRef TextureCache::Find(std::uint32_t key)
{
    std::lock_guard lock(mutex_);
    return entries_[key].lock();
}

TextureCache::ResourceRef TextureCache::Store(std::uint32_t key, const ResourceRef& resource)
{
    std::lock_guard lock(mutex_);
    std::weak_ptr<TextureResource<IDirect3DTexture9>>& entry = entries_[key];
    // An expired entry locks to empty and is overwritten.
    if (ResourceRef stored = entry.lock())
        return stored;
    entry = resource;
    return resource;
}

}  // namespace GX4
