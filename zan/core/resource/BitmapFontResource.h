#pragma once

#include "zan/core/resource/ImageResource.h"
#include "zan/core/serial/SerialClass.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Zan {

// One character's picture in a bitmap font's texture, stored byte for byte (28 bytes).
struct BitmapGlyph {
    static constexpr std::uint32_t kStoredSize = 28;
    static constexpr std::size_t kTextBytes = 12;

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The character in the document's code page, NUL-terminated, zero-padded.
    std::array<char, kTextBytes> text{};

    void ToBytes(std::uint8_t* bytes) const;
    static BitmapGlyph FromBytes(const std::uint8_t* bytes);
    // Whether text equals the character byte for byte, terminating zero included.
    bool Matches(std::string_view character) const;
};

// An image resource whose texture holds pre-drawn characters, with the table saying where each
// lies. Scripts see it as an image resource. Game thread only.
class BitmapFontResource : public SerialClass<BitmapFontResource, ImageResource, ImageResource> {
public:
    static constexpr const char* kClassKey = "BitmapFontResource";
    static constexpr const char* kLegacyKey = nullptr;
    static void DeclareProperties(TMemBinder<BitmapFontResource>& properties);

    bool Save(IFileIO* stream) override;
    bool Load(IFileIO* stream, int version) override;
    std::shared_ptr<Resource> Clone() override;

    // The first glyph whose text is the character's; null when none is. A lookup in an index of
    // the glyphs by text, made again when the table changed length or moved.
    const BitmapGlyph* FindGlyph(std::string_view character) const;

    std::int32_t default_font_width = 0;
    std::int32_t default_font_height = 0;
    std::vector<BitmapGlyph> glyphs;

private:
    // The position of the first glyph of each text, and the table it was made from.
    mutable std::unordered_map<std::string, std::size_t> glyphOfText_;
    mutable std::size_t indexedGlyphs_ = 0;
    mutable const BitmapGlyph* indexedTable_ = nullptr;
};

}  // namespace Zan
