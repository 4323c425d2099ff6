#pragma once

#include <memory>

#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/TextureResource.h"

namespace GX4 {

class IGraphics;

// The process-wide resource that holds no texture, made on first use: an empty handle points
// at it, so a handle's resource pointer is never null and users test the texture inside.
inline const std::shared_ptr<TextureResource<IDirect3DTexture9>>& EmptyTextureResource()
{
    static const auto empty = std::make_shared<TextureResource<IDirect3DTexture9>>();
    return empty;
}

// How textures travel: the shared texture resource and the graphics object that made it (which
// keeps the graphics object, and with it the device, alive while the texture is in use).
struct TextureHandle {
    std::shared_ptr<TextureResource<IDirect3DTexture9>> resource = EmptyTextureResource();
    std::shared_ptr<IGraphics> graphics;
};

}  // namespace GX4
