#pragma once

// The texture loaders of the helper library as texture creation uses them: block-compressed
// DDS files from memory, and image files from the disk (BMP, PNG, DDS). Filters only matter
// when levels must be made or resized, which these loads never ask for.

#include "host/d3d9/D3D9Types.h"
#include "platform/graphics/writer/ImageFileFormat.h"

class IDirect3DDevice9;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
struct PALETTEENTRY;

inline constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
inline constexpr DWORD D3DX_FILTER_NONE = 1;

struct D3DXIMAGE_INFO {
    UINT Width = 0;
    UINT Height = 0;
    UINT Depth = 1;
    UINT MipLevels = 1;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE ResourceType = D3DRTYPE_TEXTURE;
    D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_BMP;
};

// A DXT1 to DXT5 DDS file held in memory. width and height must be the file's (or D3DX_DEFAULT);
// mipLevels up to the levels the file holds (D3DX_DEFAULT or 0: all of them). Anything else,
// or a file whose levels do not lie within its bytes, fails with D3DERR_INVALIDCALL.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataBytes, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture);

// Size and kind of an image file on the disk (the path in code page 932, '\' or '/').
HRESULT D3DXGetImageInfoFromFileA(const char* path, D3DXIMAGE_INFO* info);

// An image file on the disk as a texture of its own size with one level: DDS blocks as they
// are, BMP and PNG through the program's own decoders (so their transparent colours apply) into
// A8R8G8B8, or A1R5G5B5 for a BMP of 8 bits or fewer. Only D3DFMT_UNKNOWN is taken as format.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* sourceInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);

// Saves a lockable texture of any colour format as a picture file of the given format through
// the texture writer (TextureFileWriter.h; the path in code page 932). The file is written whole
// or not at all: a failure leaves an earlier file of that name as it was. D3DERR_INVALIDCALL for
// a null path or texture or a file format outside 0..8, E_FAIL when the texture cannot be read
// or the file cannot be written.
HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette);
