#pragma once

#include <cstdint>

class IDirect3DBaseTexture9;
class IDirect3DDevice9;

namespace pfx {

// The one renderer context of the process. Drawing thread only: nothing in it is locked, one
// effect draw at a time. Holds the three texture slots that texture handles fill before a draw
// and whether the built-in programs exist.
class RenderContext {
public:
    static constexpr int kTextureSlotCount = 3;

    // Built on first use, lives until the process ends.
    static RenderContext& Get();
    // Back to the construction values (the manager does this when it initialises).
    void Reset();

    // Creates the built-in programs on the device; the renderer fills these in.
    bool CreateShaderPrograms(IDirect3DDevice9* device);
    void ReleaseShaderPrograms();

    IDirect3DBaseTexture9* textureSlots[kTextureSlotCount] = {};
    bool deviceObjects = false;
};

// The GPU-particle program set; released with the manager.
class GpuParticlePrograms {
public:
    static void Release();
};

}  // namespace pfx
