#include "zan/core/resource/TextureResourceInfo.h"

#include "zan/core/resource/InlineImageText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Zan {

namespace {

// Textures made by CreateTexture use the managed pool.
constexpr D3DPOOL kManagedPool = D3DPOOL_MANAGED;

std::string& SharedAnswer()
{
    // One string for every descriptor; each GetTextureData call clears and refills it.
    static std::string answer;
    return answer;
}

// The name without its extension: up to the last "." when that dot lies after the last "/" (or
// there is no "/").
std::string StemOf(const std::string& path)
{
    // Example: "a/b.png" gives "a/b"; "a.b/c" keeps its name because the dot lies before the last
    // "/"; "noext" stays as it is.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || dot > slash)
        return path.substr(0, dot);
    return path;
}

}  // namespace

void TextureResourceInfo::DeclareProperties(TMemBinder<TextureResourceInfo>& properties)
{
    DeclareDescriptorProperties(properties);
}

TextureResourceInfo::~TextureResourceInfo()
{
    Unload();
}

bool TextureResourceInfo::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    // A null base resolves against the current folder, so the saved path is absolute with "/"
    // separators (stFilePath itself changes).
    ResolvePath(nullptr);
    WriteDescriptorProperties(stream, this);
    return true;
}

bool TextureResourceInfo::Load(IFileIO* stream, int)
{
    if (stream == nullptr)
        return false;
    if (!ReadDescriptorProperties(stream, this))
        return false;
    ResolvePath(nullptr);
    return true;
}

bool TextureResourceInfo::Load(const char* baseDirectory, bool force)
{
    // The path is resolved before the early return, so stFilePath changes even when a held texture
    // answers at once. With force, the old texture goes first, so a failed load leaves none.
    ResolvePath(baseDirectory);
    std::string s = stFilePath;
    if (force)
        Unload();
    else if (HoldsTexture())
        return true;
    // Example: base "C:\doc" with "x.png" resolves to "C:/doc/x.png"; r is "C:/doc/", s is "x.png"
    // and the stem is "x". The candidates are then "C:/doc/x.png", then .dds, .png and .bmp of
    // "C:/doc/x", then "C:/doc/x".
    const std::string r = StripBaseFolder(baseDirectory, s);
    const std::string stem = StemOf(s);
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return false;
    const std::string candidates[] = {r + s, r + stem + ".dds", r + stem + ".png", r + stem + ".bmp", r + stem};
    for (const std::string& candidate : candidates) {
        // Candidates that IsDocumentPathAllowed rejects are never handed to the graphics layer.
        if (!IsDocumentPathAllowed(candidate))
            continue;
        TextureHandle loaded = graphics->LoadTexture(candidate.c_str());
        if (loaded) {
            texture = loaded;
            // Size and format come from the loaded texture's info. When no candidate loads, the
            // earlier values stay.
            width = static_cast<std::uint32_t>(loaded.info.textureWidth);
            height = static_cast<std::uint32_t>(loaded.info.textureHeight);
            format = loaded.info.format;
            break;
        }
    }
    return HoldsTexture();
}

bool TextureResourceInfo::Unload()
{
    if (!HoldsTexture())
        return false;
    texture = TextureHandle();
    return true;
}

bool TextureResourceInfo::CreateTexture(std::uint32_t textureWidth, std::uint32_t textureHeight,
                                        std::uint32_t textureFormat)
{
    // Width, height and format are copied from the handle's info whether or not creation worked.
    // The path is cleared because this texture comes from no file.
    Unload();
    IGraphics* graphics = GraphicsInstance();
    texture = graphics != nullptr ? graphics->CreateTexture(textureWidth, textureHeight,
                                                            static_cast<D3DFORMAT>(textureFormat), kManagedPool, 0, 1)
                                  : TextureHandle();
    width = static_cast<std::uint32_t>(texture.info.textureWidth);
    height = static_cast<std::uint32_t>(texture.info.textureHeight);
    format = texture.info.format;
    stFilePath.clear();
    return true;
}

namespace {

// Bytes of a locked level: a block-compressed format's pitch is one row of 4 x 4 blocks, so its
// level has a quarter as many rows as texels.
std::size_t LockedLevelBytes(std::uint32_t textureFormat, int textureHeight, int pitch)
{
    const auto format = static_cast<D3DFORMAT>(textureFormat);
    const bool blocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
                        format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
    // Example: DXT1 with height 10 and pitch 32 gives (10 + 3) / 4 = 3 rows, so 96 bytes; A8R8G8B8
    // with height 10 and pitch 1024 gives 10240 bytes.
    const auto rows = static_cast<std::size_t>(blocks ? (textureHeight + 3) / 4 : textureHeight);
    return rows * static_cast<std::size_t>(pitch);
}

}  // namespace

bool TextureResourceInfo::SetTextureData(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    const std::string_view whole(text);
    const std::size_t first = whole.find(',');
    // Each search starts past the previous comma and a missing comma carries npos forward, so
    // third is npos whenever there are fewer than three commas.
    const std::size_t second = first == std::string_view::npos ? first : whole.find(',', first + 1);
    const std::size_t third = second == std::string_view::npos ? second : whole.find(',', second + 1);
    if (third == std::string_view::npos)
        return false;
    const int textureWidth = LeadingInteger(whole);
    const int textureHeight = LeadingInteger(whole.substr(first + 1));
    const int textureFormat = LeadingInteger(whole.substr(second + 1));
    // Everything after the third comma is the base64 level data.
    const std::vector<std::uint8_t> decoded = DecodeBase64(whole.substr(third + 1));
    const auto w = static_cast<std::uint32_t>(textureWidth);
    const auto h = static_cast<std::uint32_t>(textureHeight);
    // No format takes less than half a byte a texel (DXT1), so a dumped level carries at least
    // that much. Text that carries less gets no texture (asked for at size 0, which no backend
    // makes): a few bytes must not make the backend fill and copy a texture of any size.
    const bool carriesTheLevel = decoded.size() >= static_cast<std::uint64_t>(w) * h / 2;
    CreateTexture(carriesTheLevel ? w : 0, carriesTheLevel ? h : 0, static_cast<std::uint32_t>(textureFormat));
    IGraphics* graphics = GraphicsInstance();
    // Past the comma check the answer is true even when no texture was made or nothing was
    // written.
    if (!HoldsTexture() || graphics == nullptr)
        return true;
    const RECT whole_rect{0, 0, texture.info.textureWidth, texture.info.textureHeight};
    int pitch = 0;
    const std::shared_ptr<void> bits = graphics->LockTextureRect(texture, 0, &whole_rect, 0, &pitch);
    // A failed lock leaves the texture as CreateTexture made it.
    if (!bits || pitch <= 0 || texture.info.textureHeight <= 0)
        return true;
    // What the text carries goes in; the rest of the level stays zero.
    const std::size_t levelBytes = LockedLevelBytes(texture.info.format, texture.info.textureHeight, pitch);
    // Example: a 4 x 4 A8R8G8B8 level with pitch 16 is 64 bytes; 10 decoded bytes pass the 8-byte
    // check, 10 are copied and 54 are zeroed.
    const std::size_t copied = std::min(levelBytes, decoded.size());
    auto* target = static_cast<std::uint8_t*>(bits.get());
    std::memcpy(target, decoded.data(), copied);
    std::memset(target + copied, 0, levelBytes - copied);
    return true;
}

const char* TextureResourceInfo::GetTextureData()
{
    std::string& answer = SharedAnswer();
    // Empty text is returned when no texture, no graphics or no lock is available.
    answer.clear();
    IGraphics* graphics = GraphicsInstance();
    if (!HoldsTexture() || graphics == nullptr)
        return answer.c_str();
    const RECT whole{0, 0, texture.info.textureWidth, texture.info.textureHeight};
    int pitch = 0;
    const std::shared_ptr<void> bits = graphics->LockTextureRect(texture, 0, &whole, 0, &pitch);
    if (!bits || pitch < 0 || texture.info.textureHeight < 0)
        return answer.c_str();
    // With pitch 0 the level is 0 bytes and the text ends right after the third comma.
    const std::size_t levelBytes = LockedLevelBytes(texture.info.format, texture.info.textureHeight, pitch);
    // The fields are in the order SetTextureData parses them, so its output can be fed back in.
    answer = std::to_string(texture.info.textureWidth) + "," + std::to_string(texture.info.textureHeight) + "," +
             std::to_string(static_cast<std::int32_t>(format)) + "," +
             EncodeBase64(static_cast<const std::uint8_t*>(bits.get()), levelBytes);
    return answer.c_str();
}

}  // namespace Zan
