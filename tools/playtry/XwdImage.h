#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d9/Screenshot.h"

namespace PlayTry {

// Reads an X window dump (what `xwd` writes) of a true-colour screen in Z format, 16, 24 or
// 32 bits a pixel, into RGBA. error says why a file is refused.
bool ReadXwd(const std::vector<std::uint8_t>& bytes, Host::RgbaImage& image, std::string& error);

}  // namespace PlayTry
