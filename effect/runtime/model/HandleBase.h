#pragma once

#include <cstdint>

#include "effect/runtime/math/Vector.h"

namespace pfx {
class DrawInfo;
struct DrawParams;
namespace math {
struct Matrix;
}
}  // namespace pfx

namespace pfx::model {

// What the Model emitter's draw hands a model for one instance: the frame of its animation and a
// colour multiplier for the materials' diffuse colour.
struct DrawParams {
    std::int32_t reserved = 0;
    float frame = 0.0f;
    math::Vector colour{1, 1, 1, 1};
};

// A loaded effect model: drawn by the Model emitter. Drawing thread only.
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
};

}  // namespace pfx::model
