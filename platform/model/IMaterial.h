#pragma once

#include "platform/graphics/TextureHandle.h"

namespace GX4 {

// A source of textures for mesh geometry: materials, and the 2D animation controllers that show
// a running sprite animation in a material's place. Callers may keep the addresses while the
// material lives.
class IMaterial {
public:
    virtual ~IMaterial() = default;
    // The main texture, the one mesh subsets draw with.
    virtual TextureHandle* GetTexture() = 0;
    virtual TextureHandle* GetTexture2() = 0;
    virtual TextureHandle* GetTexture0() = 0;
    virtual TextureHandle* GetTexture3() = 0;
};

}  // namespace GX4
