/*
 * Turns a texture into the bytes of a picture file. EncodeTextureFile checks the file format,
 * reads level 0's description and format table entry, then either hands off to EncodeDds, which
 * copies every level's rows after the header, or locks level 0 once, wraps it in Host::TexelRows
 * and passes it to the encoder EncoderFor picks. LockedLevel ties each read-only lock to a scope,
 * so every return path gives it up. The caller's array is replaced only on success.
 */
#include "platform/graphics/writer/TextureFileWriter.h"


#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "host/d3d9/TexelRows.h"
#include "platform/graphics/writer/PictureEncoders.h"

namespace GX4 {

namespace {

// One level locked for reading, unlocked when it goes.
class LockedLevel {
public:
    LockedLevel(IDirect3DTexture9* texture, UINT level) : texture_(texture), level_(level)
    {
        locked_ = SUCCEEDED(texture_->LockRect(level_, &rect_, nullptr, D3DLOCK_READONLY)) && rect_.Pitch > 0;
    }
    ~LockedLevel()
    {
        if (locked_)
            texture_->UnlockRect(level_);
    }
    // Copying is deleted so that each lock is released by a single owner.
    LockedLevel(const LockedLevel&) = delete;
    LockedLevel& operator=(const LockedLevel&) = delete;

    explicit operator bool() const { return locked_; }
    const std::uint8_t* Bits() const { return static_cast<const std::uint8_t*>(rect_.pBits); }
    std::size_t Pitch() const { return static_cast<std::size_t>(rect_.Pitch); }

private:
    IDirect3DTexture9* texture_;
    UINT level_;
    D3DLOCKED_RECT rect_{};
    bool locked_ = false;
};

// Every level's rows as the texture holds them, after the header.
HRESULT EncodeDds(IDirect3DTexture9* texture, const Host::FormatInfo& format, const D3DSURFACE_DESC& top,
                  std::vector<std::uint8_t>& file)
{
    const UINT levels = texture->GetLevelCount();
    std::vector<std::uint8_t> made;
    if (!EncodeDdsHeader(format.format, top.Width, top.Height, levels, made))
        return E_FAIL;
    for (UINT level = 0; level < levels; ++level) {
        // Each level's size is derived from level 0's by Host::LevelSize.
        const UINT width = Host::LevelSize(top.Width, level);
        const UINT height = Host::LevelSize(top.Height, level);
        const std::size_t rowBytes = Host::RowPitch(format, width);
        // Each level's lock ends with its loop pass, before the next level is locked.
        const LockedLevel locked(texture, level);
        // A pitch shorter than one packed row cannot hold the level.
        if (!locked || locked.Pitch() < rowBytes)
            return E_FAIL;
        for (UINT row = 0; row < Host::RowCount(format, height); ++row) {
            // Only rowBytes of each locked row are copied, so padding is dropped: a pitch of 256
            // with 200 row bytes skips 56 bytes per row.
            const std::uint8_t* bytes = locked.Bits() + row * locked.Pitch();
            made.insert(made.end(), bytes, bytes + rowBytes);
        }
    }
    file = std::move(made);
    return D3D_OK;
}

using Encoder = bool (*)(Host::TexelRows&, std::vector<std::uint8_t>&);

Encoder EncoderFor(D3DXIMAGE_FILEFORMAT fileFormat)
{
    switch (fileFormat) {
    case D3DXIFF_BMP:
    case D3DXIFF_DIB: return &EncodeBmp;
    case D3DXIFF_JPG: return &EncodeJpeg;
    case D3DXIFF_TGA: return &EncodeTga;
    case D3DXIFF_PNG: return &EncodePng;
    case D3DXIFF_PPM: return &EncodePpm;
    case D3DXIFF_HDR: return &EncodeRadiance;
    case D3DXIFF_PFM: return &EncodePfm;
    // DDS falls here too, since it has no per-level-0 encoder.
    default: return nullptr;
    }
}

}  // namespace

HRESULT EncodeTextureFile(IDirect3DTexture9* texture, D3DXIMAGE_FILEFORMAT fileFormat, std::vector<std::uint8_t>& file)
{
    const Encoder encoder = EncoderFor(fileFormat);
    // DDS passes by name; any value without an encoder and not DDS, such as 9, is an invalid call.
    if (texture == nullptr || (encoder == nullptr && fileFormat != D3DXIFF_DDS))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC top{};
    if (FAILED(texture->GetLevelDesc(0, &top)))
        return E_FAIL;
    const Host::FormatInfo* format = Host::FindFormat(top.Format);
    if (format == nullptr || !Host::ReadableTexels(*format))
        return E_FAIL;
    // EncodeDds takes its own locks level by level, so level 0 is not locked here first.
    if (fileFormat == D3DXIFF_DDS)
        return EncodeDds(texture, *format, top, file);
    const LockedLevel locked(texture, 0);
    // The pitch must hold at least one row of Width texels in the texture's format.
    if (!locked || locked.Pitch() < Host::RowPitch(*format, top.Width))
        return E_FAIL;
    Host::TexelRows texels(*format, locked.Bits(), locked.Pitch(), top.Width, top.Height);
    // An encoder that answers false leaves the caller's array unchanged, so E_FAIL comes with no
    // partial file.
    return encoder(texels, file) ? D3D_OK : E_FAIL;
}

}  // namespace GX4
