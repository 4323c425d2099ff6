/*
 * Stores a bitmap font as the image resource's data, its property record, a glyph count and a
 * record size, then one fixed-size record per glyph: four little-endian 32-bit integers followed
 * by the glyph's zero-ended text. Load reads the same order back; it keeps the leading part of
 * records larger than its own and zero-fills smaller ones. FindGlyph looks a character up through
 * a text-to-index map, which it rebuilds whenever the glyph vector's size or buffer has changed
 * since the last build.
 */
#include "zan/core/resource/BitmapFontResource.h"

#include "zan/core/serial/Record.h"

#include <algorithm>
#include <cstring>

namespace Zan {

namespace {

// Little-endian whatever the host: 0x01020304 is written as 04 03 02 01, and -1 as four FF bytes
// that GetI32 turns back into -1.
void PutI32(std::uint8_t* at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t GetI32(const std::uint8_t* at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

// Caps the up-front reservation so that a large count in the file does not allocate ahead; past it
// the vector grows as records are actually read.
constexpr std::uint32_t kReserveAtMost = 4096;

}  // namespace

void BitmapGlyph::ToBytes(std::uint8_t* bytes) const
{
    PutI32(bytes, x);
    PutI32(bytes + 4, y);
    PutI32(bytes + 8, width);
    PutI32(bytes + 12, height);
    std::memcpy(bytes + 16, text.data(), kTextBytes);
}

BitmapGlyph BitmapGlyph::FromBytes(const std::uint8_t* bytes)
{
    BitmapGlyph glyph;
    glyph.x = GetI32(bytes);
    glyph.y = GetI32(bytes + 4);
    glyph.width = GetI32(bytes + 8);
    glyph.height = GetI32(bytes + 12);
    std::memcpy(glyph.text.data(), bytes + 16, kTextBytes);
    return glyph;
}

bool BitmapGlyph::Matches(std::string_view character) const
{
    // The stored text and its zero must lie inside the record.
    if (character.size() >= kTextBytes)
        return false;
    return std::memcmp(text.data(), character.data(), character.size()) == 0 && text[character.size()] == '\0';
}

void BitmapFontResource::DeclareProperties(TMemBinder<BitmapFontResource>& properties)
{
    DeclareImageProperties(properties);
    properties.AddProperty<Long>("default_font_width", &BitmapFontResource::default_font_width);
    properties.AddProperty<Long>("default_font_height", &BitmapFontResource::default_font_height);
}

bool BitmapFontResource::Save(IFileIO* stream)
{
    if (!ImageResource::Save(stream))
        return false;
    // The record's own part is written whole: flag, block and values.
    if (!WritePropertyRecord(stream, this))
        return false;
    // Writing the record size lets a reader with another record layout skip or zero-fill each
    // glyph.
    if (!WriteU32(stream, static_cast<std::uint32_t>(glyphs.size())) || !WriteU32(stream, BitmapGlyph::kStoredSize))
        return false;
    std::uint8_t bytes[BitmapGlyph::kStoredSize];
    for (const BitmapGlyph& glyph : glyphs) {
        glyph.ToBytes(bytes);
        if (!stream->Write(bytes, sizeof bytes))
            return false;
    }
    return true;
}

bool BitmapFontResource::Load(IFileIO* stream, int version)
{
    if (!ImageResource::Load(stream, version))
        return false;
    if (!ReadPropertyRecord(stream, this))
        return false;
    std::uint32_t count = 0;
    std::uint32_t recordSize = 0;
    if (!ReadU32(stream, count) || !ReadU32(stream, recordSize))
        return false;
    // Larger records keep their first 28 bytes; the rest is skipped. Each takes its whole size.
    const std::uint32_t kept = std::min(recordSize, BitmapGlyph::kStoredSize);
    if (!CountFits(stream, count, recordSize, "glyph"))
        return false;
    glyphs.clear();
    glyphs.reserve(std::min(count, kReserveAtMost));
    for (std::uint32_t i = 0; i < count; ++i) {
        // Zeroed, so a record shorter than this one leaves the later fields and the text at zero.
        std::uint8_t bytes[BitmapGlyph::kStoredSize] = {};
        if (!stream->Read(bytes, static_cast<int>(kept)))
            return false;
        if (recordSize > kept)
            stream->SkipForward(recordSize - kept);
        glyphs.push_back(BitmapGlyph::FromBytes(bytes));
    }
    return true;
}

std::shared_ptr<Resource> BitmapFontResource::Clone()
{
    auto* copy = new BitmapFontResource(*this);
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

const BitmapGlyph* BitmapFontResource::FindGlyph(std::string_view character) const
{
    if (indexedGlyphs_ != glyphs.size() || indexedTable_ != glyphs.data()) {
        glyphOfText_.clear();
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            // A text without its zero inside the record matches no character.
            const std::size_t length = strnlen(glyphs[i].text.data(), BitmapGlyph::kTextBytes);
            if (length < BitmapGlyph::kTextBytes)
                glyphOfText_.try_emplace(std::string(glyphs[i].text.data(), length), i);
        }
        indexedGlyphs_ = glyphs.size();
        indexedTable_ = glyphs.data();
    }
    // No stored text that ends inside its record can be this long.
    if (character.size() >= BitmapGlyph::kTextBytes)
        return nullptr;
    const auto found = glyphOfText_.find(std::string(character));
    return found != glyphOfText_.end() ? &glyphs[found->second] : nullptr;
}

}  // namespace Zan
