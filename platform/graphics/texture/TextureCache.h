#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/graphics/TextureResource.h"

class IDirect3DTexture9;

namespace GX4 {

// Textures loaded from package paths, by path hash. Only weak references are kept: a texture
// goes with its last handle and is read from the file again on the next load. Entries are never
// removed. The game thread and the worker thread both load textures, so every call is locked.
class TextureCache {
public:
    using ResourceRef = std::shared_ptr<TextureResource<IDirect3DTexture9>>;

    // The live resource stored under key, or an empty pointer (a miss adds an empty entry).
    ResourceRef Find(std::uint32_t key);
    // Stores resource under key, unless another thread stored a live one there meanwhile: the
    // resource stored is returned, so one path gives one texture while it lives.
    ResourceRef Store(std::uint32_t key, const ResourceRef& resource);

private:
    std::mutex mutex_;
    std::map<std::uint32_t, std::weak_ptr<TextureResource<IDirect3DTexture9>>> entries_;
};

}  // namespace GX4
