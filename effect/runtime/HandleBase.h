#pragma once

// What the runtime holds of a loaded effect binary, texture or model: the engine's loaders
// make them and install them in the environment's name hashes; the runtime only calls these.

#include <cstdint>

#include "effect/runtime/math/Vector.h"

namespace pfx {
class DrawInfo;
struct DrawParams;
namespace math {
struct Matrix;
}
}  // namespace pfx

namespace pfx::fxsln {

class Image;

// A loaded effect binary as the runtime sees it: its relocated image.
class HandleBase {
public:
    virtual ~HandleBase() = default;
    virtual const Image* GetImage() const = 0;
};

}  // namespace pfx::fxsln

namespace pfx::texture {

// A texture the runtime can bind: Bind puts it into the renderer's texture slot of the stage
// (stages 2 and above share slot 2). Drawing thread only.
class HandleBase {
public:
    virtual ~HandleBase() = default;
    virtual void Bind(std::int32_t stage, const DrawInfo& info) = 0;
};

}  // namespace pfx::texture

namespace pfx::model {

struct MeshSurface;

// What the Model emitter's draw hands a model for one instance: the frame of its animation and a
// colour multiplier for the materials' diffuse colour.
struct DrawParams {
    std::int32_t reserved = 0;
    float frame = 0.0f;
    math::Vector colour{1, 1, 1, 1};
};

// A loaded effect model: drawn by the Model emitter. Drawing thread only, except GetMeshData,
// which only reads the model and runs on any thread that does not race its release.
class HandleBase {
public:
    virtual ~HandleBase() = default;
    // One instance; state carries the instance record (matrix, colour, texture offset) and the
    // emitter's draw values.
    virtual void Draw(const DrawParams& params, const DrawInfo& info, const pfx::DrawParams& state) = 0;
    virtual void DrawWireframe(const math::Matrix&, const DrawInfo&) {}
    virtual void Update(float) {}
    // Sets the renderer's program flags for this model's layout.
    virtual void SetProgramFlags() = 0;
    // The mesh data random emission samples (the last mesh of the model's list); false when the
    // model has none usable.
    virtual bool GetMeshData(MeshSurface&) const { return false; }
};

}  // namespace pfx::model
