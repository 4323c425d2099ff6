#pragma once

// Picture files read back by readers that are not the program's own: the imaging library of
// Python (python3-pil) for the 8-bit formats, and a few lines here for Radiance and float maps.

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Testing {

struct SampledPicture {
    int width = 0;
    int height = 0;
    bool alpha = false;                       // the file has an alpha band
    std::vector<std::array<int, 4>> samples;  // R, G, B, A (255 without alpha) per point asked for
    std::string error;                        // what went wrong, empty when read
};

// The picture at path through the imaging library, with the pixels at the given points.
SampledPicture ReadWithImagingLibrary(const std::string& path, const std::vector<std::pair<int, int>>& points);

struct FloatPicture {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;  // rows top first
    float At(int x, int y, int channel) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel]; }
};

// A Radiance RGBE file with flat (not run-length) scanlines in the "-Y h +X w" order.
bool ReadRadiance(const std::string& path, FloatPicture& picture);
// A portable float map ("PF", three channels), either byte order.
bool ReadFloatMap(const std::string& path, FloatPicture& picture);

}  // namespace Testing
