#pragma once

// Reading back what a device drew, for tests and for a person to look at.

#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d9/D3D9Types.h"

class IDirect3DDevice9;
class IDirect3DSurface9;

namespace Host {

struct RgbaImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B, A per pixel, rows top first

    // The pixel at (x, y) as 0xAARRGGBB, like a D3DCOLOR; 0 outside the image.
    std::uint32_t At(UINT x, UINT y) const;
};

// The surface's pixels (a render target, a render-target texture level or the back buffer).
// Call on the rendering thread. False for depth-stencil surfaces.
bool ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface, RgbaImage& image);
// The device's back buffer.
bool ReadBackBuffer(IDirect3DDevice9* device, RgbaImage& image);
// What the device's window shows after the last Present.
bool ReadWindow(IDirect3DDevice9* device, RgbaImage& image);
// An 8-bit RGBA PNG.
bool WritePng(const std::string& path, const RgbaImage& image);

}  // namespace Host
