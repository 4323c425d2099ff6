#pragma once

// The texture writer: a texture as the bytes of a picture file. DDS keeps the texture's own
// format and every mip level; the other file formats hold level 0 converted as
// PictureEncoders.h says. Works on any lockable texture of a colour format the device makes
// (textures that only a draw can fill, render targets, are not lockable). Any thread, while no
// one else holds a lock on the texture.

#include <cstdint>
#include <vector>

#include "host/d3d9/D3D9Types.h"
#include "platform/graphics/writer/ImageFileFormat.h"

class IDirect3DTexture9;

namespace GX4 {

// D3D_OK with the file's bytes; D3DERR_INVALIDCALL for a file format outside 0..8; E_FAIL
// when the texture cannot be read or the picture does not fit the file format.
HRESULT EncodeTextureFile(IDirect3DTexture9* texture, D3DXIMAGE_FILEFORMAT fileFormat, std::vector<std::uint8_t>& file);

}  // namespace GX4
