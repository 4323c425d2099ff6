#pragma once

#include "effect/runtime/fxsln/Image.h"

namespace pfx {

struct Environment;

// One playing instance of an effect image. Stands in until instances are built: Create
// answers null, so binaries load and pool nothing.
class Effect {
public:
    // A new instance of the tree under root, or null.
    static Effect* Create(Environment& environment, const fxsln::Image::Record& root, const fxsln::Image& image);
    // Back to frame 0 with its buffers kept.
    void Reset();
    void ReleaseDeviceObjects();
    // Destroys a pooled instance (device objects already released), returning its memory.
    static void Delete(Effect* effect);
    // Destroys an instance when its binary goes.
    static void Destroy(Effect* effect);
};

}  // namespace pfx
