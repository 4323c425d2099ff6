#pragma once

// Reading a record's fields that the image has no accessor for: four floats in a row.

#include <cstdint>

#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::res {

inline math::Vector VectorField(const fxsln::Image& image, const fxsln::Image::Record& record, std::uint32_t field)
{
    return math::Vector{image.FloatField(record, field), image.FloatField(record, field + 4),
                        image.FloatField(record, field + 8), image.FloatField(record, field + 12)};
}

}  // namespace pfx::res
