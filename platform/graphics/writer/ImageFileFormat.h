#pragma once

// The picture file formats a texture can be saved in, with the helper library's numbers
// (scripts pass them as plain integers).
enum D3DXIMAGE_FILEFORMAT : int {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
};
