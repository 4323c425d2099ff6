#pragma once

#include <cstdint>
#include <string>

#include "core/script/bind/Object.h"

namespace Orrery {

// What a script gives AnimationSet2D::Create: one take from a strip of cells of one texture,
// or from the texture files of a directory. index, frame and regex take any script value.
struct Animation2DProperty {
    std::string textureName;
    std::string paletteName;
    std::int32_t id = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool isLoop = true;
    bool enableSource = false;
    Sqrat::Object index;
    Sqrat::Object frame;
    Sqrat::Object regex;
};

}  // namespace Orrery
