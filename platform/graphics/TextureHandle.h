#pragma once

#include <memory>

class IDirect3DTexture9;

namespace GX4 {

class IGraphics;
template <class Interface>
class TextureResource;

// How textures travel: the shared texture resource and the graphics object that made it (which
// keeps the graphics object, and with it the device, alive while the texture is in use).
struct TextureHandle {
    std::shared_ptr<TextureResource<IDirect3DTexture9>> resource;
    std::shared_ptr<IGraphics> graphics;
};

}  // namespace GX4
