#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes an 8-bit RGBA PNG (rows top first, four bytes a pixel); false when it cannot.
bool WritePngFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);
