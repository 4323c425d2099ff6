#pragma once

#include "core/files/ByteCursor.h"
#include "platform/model/IMaterial.h"

#include <array>
#include <cstdint>
#include <string>

namespace GX4 {

class FileWriter;
class IGraphics;

// Up to five texture names of a mesh's geometry, a colour block and four values, read from a
// ".mat" file. Held by value and copied with all its fields.
class Material : public IMaterial {
public:
    static constexpr std::size_t kTextureCount = 5;
    static constexpr std::size_t kColorFloats = 16;
    // Extensions tried in turn when a texture is resolved by name.
    static constexpr const char* kTextureExtensions[3] = {".dds", ".png", ".bmp"};

    TextureHandle* GetTexture() override { return &textures[1]; }
    TextureHandle* GetTexture2() override { return &textures[2]; }
    TextureHandle* GetTexture0() override { return &textures[0]; }
    TextureHandle* GetTexture3() override { return &textures[3]; }

    // The files texture i is looked for in, in order: prefix + name i + ".dds", ".png", ".bmp"
    // (the first through the filtered DDS load). Empty when name i is empty.
    std::array<std::string, 3> TexturePaths(std::size_t i, const char* prefix) const;

    // Loads each texture that is still empty from its name: prefix + name + ".dds" through the
    // graphics object's LoadTextureEx, else ".png", else ".bmp" through LoadTexture. A texture
    // none of them gives stays empty.
    void ResolveTextures(IGraphics& graphics, const char* prefix);

    // The body from offset 4 (after the version); false when the data ends early.
    bool ReadBody(ByteCursor& in, std::uint32_t version);
    // Five names (length and bytes), the colour block, the three values and the last value.
    bool WriteBody(FileWriter& writer) const;
    // Opens path through the published package file system (loose files without one) and reads
    // the version and the body. False when it does not open or ends early.
    bool Load(const char* path);
    // Writes a version of 0 and the body; what it writes is not read back by Load (a version
    // 0 file is read as two skipped words and name 1). 0 when the file cannot be created.
    int Save(const char* path) const;

    std::array<TextureHandle, kTextureCount> textures;
    std::array<std::string, kTextureCount> names;
    std::array<float, kColorFloats> colors{};
    std::array<std::uint32_t, 3> values{};
    std::uint32_t lastValue = 0;
};

}  // namespace GX4
