#pragma once

#include "zan/core/resource/ResourceInfo.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/serial/SerialClass.h"

#include <cstdint>

namespace Zan {

// A texture from a picture file (found among the candidates .dds, .png, .bmp) or from inline
// image text; holds its own copy of the texture handle. Needs GraphicsInstance() for loading and
// creating; without it nothing loads.
class TextureResourceInfo : public SerialClass<TextureResourceInfo, ResourceInfo> {
public:
    static constexpr const char* kClassKey = "TextureResourceInfo";
    static constexpr const char* kLegacyKey = ".?AVTextureResourceInfo@@";
    static void DeclareProperties(TMemBinder<TextureResourceInfo>& properties);

    TextureResourceInfo() = default;
    TextureResourceInfo(const TextureResourceInfo&) = default;
    TextureResourceInfo& operator=(const TextureResourceInfo&) = default;
    ~TextureResourceInfo() override;

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;

    // Tries the candidate paths in order; true when a texture is held afterwards. Without force,
    // a held texture answers true at once (the path is still resolved).
    bool Load(const char* baseDirectory, bool force) override;
    // False when no texture is held; sizes and format stay.
    bool Unload() override;
    virtual std::uint32_t GetWidth() const { return width; }
    virtual std::uint32_t GetHeight() const { return height; }

    // A managed texture with one level; true even when creation failed (no texture then).
    bool CreateTexture(std::uint32_t textureWidth, std::uint32_t textureHeight, std::uint32_t textureFormat);
    // Builds the texture from "width,height,format,base64"; false (nothing changed) for text
    // without three ",". Decoded bytes that exist are copied, the rest of the level is zero.
    bool SetTextureData(const char* text);
    // The inline image text of the held texture ("" without one); one buffer shared by every
    // descriptor, valid until the next call.
    const char* GetTextureData();

    bool HoldsTexture() const { return static_cast<bool>(texture); }

    TextureHandle texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
};

}  // namespace Zan
