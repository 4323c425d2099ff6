#include "platform/graphics/texture/TextureCache.h"

namespace GX4 {

TextureCache::ResourceRef TextureCache::Find(std::uint32_t key)
{
    std::lock_guard lock(mutex_);
    return entries_[key].lock();
}

void TextureCache::Store(std::uint32_t key, const ResourceRef& resource)
{
    std::lock_guard lock(mutex_);
    entries_[key] = resource;
}

}  // namespace GX4
