/*
 * Reads material files and turns the texture names they hold into loaded textures. Load reads the
 * whole file through the package file system, takes the version word and hands the cursor to
 * ReadBody, whose fields depend on that version. ResolveTextures then uses TexturePaths to try
 * each extension in turn for every texture that is still empty. WriteBody writes every field
 * without a version word.
 */
#include "platform/model/Material.h"

#include "core/files/FileWriter.h"
#include "core/files/PackageFileSystem.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/image/MemberBytes.h"
#include "platform/model/ModelWriter.h"

#include <vector>

namespace GX4 {

namespace {

// The float nearest 1/255: version 13 stores its colours as bytes.
constexpr float kByteToUnit = 0.003921569f;

}  // namespace

// For example, prefix "tex/" and name "stone" give "tex/stone.dds", "tex/stone.png" and
// "tex/stone.bmp". A null prefix counts as empty, and an out-of-range i or empty name gives three
// empty strings.
std::array<std::string, 3> Material::TexturePaths(std::size_t i, const char* prefix) const
{
    std::array<std::string, 3> paths;
    if (i >= kTextureCount || names[i].empty())
        return paths;
    const std::string base = (prefix != nullptr ? std::string(prefix) : std::string()) + names[i];
    for (std::size_t e = 0; e < paths.size(); ++e)
        paths[e] = base + kTextureExtensions[e];
    return paths;
}

void Material::ResolveTextures(IGraphics& graphics, const char* prefix)
{
    for (std::size_t i = 0; i < kTextureCount; ++i) {
        // A texture that already holds a resource is left as is, so calling again only retries the
        // ones still missing.
        if (textures[i].resource->Get() != nullptr || names[i].empty())
            continue;
        const auto paths = TexturePaths(i, prefix);
        textures[i] = graphics.LoadTextureEx(paths[0].c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // The loop stops at the first extension that yields a resource; .png and .bmp go through
        // LoadTexture.
        for (std::size_t e = 1; e < paths.size() && textures[i].resource->Get() == nullptr; ++e)
            textures[i] = graphics.LoadTexture(paths[e].c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

bool Material::ReadBody(ByteCursor& in, std::uint32_t version)
{
    // The 8 bytes after the version are passed over unread.
    in.Skip(8);
    // From version 12, four names (five from 15) fill slots from 0. Older files carry one name,
    // stored in slot 1, which is the texture GetTexture returns. Slots past the count keep their
    // earlier contents.
    if (version >= 12) {
        const std::size_t count = version >= 15 ? 5 : 4;
        for (std::size_t i = 0; i < count; ++i)
            in.String(names[i]);
    } else {
        in.String(names[1]);
    }
    // From version 14 the colours are 16 floats. In version 13 they are 16 bytes scaled by 1/255,
    // so 255 gives 1.0 and 128 gives about 0.502. Before 13 none are read and the colours keep
    // their values.
    if (version >= 14) {
        for (auto& c : colors)
            c = in.F32();
    } else if (version == 13) {
        for (auto& c : colors)
            c = static_cast<float>(in.U8()) * kByteToUnit;
    }
    if (version >= 16) {
        for (auto& v : values)
            v = in.U32();
    }
    if (version >= 17)
        lastValue = in.U32();
    // The reads above are not checked one by one; this single Ok reports whether the data ran out
    // anywhere.
    return in.Ok();
}

bool Material::WriteBody(FileWriter& writer) const
{
    bool ok = true;
    // The write comes before && ok, so every field is still written after an earlier failure, and
    // the result is false if any write failed.
    for (const auto& name : names)
        ok = WriteString(writer, name) && ok;
    ok = WriteFloats(writer, colors.data(), colors.size()) && ok;
    for (const auto value : values)
        ok = WriteU32(writer, value) && ok;
    return WriteU32(writer, lastValue) && ok;
}

bool Material::Load(const char* path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, GetPackageFileSystem(), bytes))
        return false;
    ByteCursor in(bytes.data(), bytes.size());
    const std::uint32_t version = in.U32();
    // Fields that the file's version does not carry are not reset here; they keep whatever the
    // material held before.
    return in.Ok() && ReadBody(in, version);
}

int Material::Save(const char* path) const
{
    FileWriter writer;
    if (path == nullptr || !writer.Open(path))
        return 0;
    WriteU32(writer, 0);
    WriteBody(writer);
    writer.Close();
    return 0;
}

}  // namespace GX4
