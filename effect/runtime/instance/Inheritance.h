#pragma once

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

namespace pfx {

// Reduces a copy of a parent's matrix to what a node inherits: position mode p (0 current,
// 1 birth, other none), rotation and scale modes r, s (0 none, 1 current, 2 birth). In place.
void ApplyInheritanceToMatrix(std::int32_t p, std::int32_t r, std::int32_t s, math::Matrix& M);

// The matrix a slot or primitive inherits from the parent's current matrix P and its birth copy
// Q (each with its row lengths): P or Q themselves for the two plain mode sets, else out.
const math::Matrix& MakeInheritedMatrix(std::int32_t rotationSource, std::int32_t scaleSource, math::Matrix& out,
                                        const math::Matrix& P, const math::Vector& scaleP, const math::Matrix& Q,
                                        const math::Vector& scaleQ, std::int32_t positionSource);

}  // namespace pfx
