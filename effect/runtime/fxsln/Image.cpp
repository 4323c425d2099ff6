/*
 * Reads a relocated effect binary through bounds-checked accessors that give 0 or an empty string
 * when out of range. A bad offset therefore yields a default value instead of a read past the
 * bytes. Record fields are checked against the record's own size, strings against the string area,
 * and data positions against the data area. Relocate fills these area bounds, the records and the
 * children table through RelocationWalk, which has friend access. Name lists, parameter tables and
 * the header values chain these checked reads.
 */
#include "effect/runtime/fxsln/Image.h"

#include <algorithm>

#include "core/files/LittleEndian.h"
#include "effect/runtime/fxsln/Relocation.h"

namespace pfx::fxsln {
namespace {

struct NameListFields {
    std::uint32_t count;
    std::uint32_t table;
};

// Header offsets of each name list's count and table, indexed by Image::NameList in declaration
// order: textures, models, model textures, effects.
constexpr NameListFields kNameLists[] = {
    {header::kTextureCount, header::kTextureNames},
    {header::kModelCount, header::kModelNames},
    {header::kModelTextureCount, header::kModelTextureNames},
    {header::kEffectCount, header::kEffectNames},
};

}  // namespace

Image::Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

bool Image::Relocate()
{
    // Cleared first, so a failed re-run leaves the image unrelocated. On failure the side tables
    // are emptied, and header flag bit 0 is set only on success.
    relocated_ = false;
    RelocationWalk walk(*this);
    if (!walk.Run()) {
        records_.clear();
        children_.clear();
        return false;
    }
    bytes_[header::kFlags] |= 1;
    relocated_ = true;
    return true;
}

bool Image::RelocatedFlag() const { return (U8(header::kFlags) & 1) != 0; }

std::span<const std::uint32_t> Image::Children(const Record& record) const
{
    return std::span<const std::uint32_t>(children_).subspan(record.childBegin, record.childCount);
}

std::span<const std::uint32_t> Image::NodeChildren(const Record& record) const
{
    const auto all = Children(record);
    const std::int32_t stated = Field(record, head::kChildren);
    // A stated count of 0 or less uses no children. For example, a stated 3 with 5 children in the
    // table gives the first 3, and a stated 100 with 80 children gives 64.
    const std::size_t used = stated > 0 ? std::min<std::size_t>(static_cast<std::uint32_t>(stated), kMaxNodeChildren) : 0;
    return all.first(std::min(all.size(), used));
}

std::int32_t Image::I32(std::uint64_t offset) const
{
    // The addition is done in 64 bits, so an offset near the top of the range cannot wrap past
    // this check.
    if (offset + 4 > bytes_.size()) {
        return 0;
    }
    return static_cast<std::int32_t>(GX4::LoadU32(bytes_.data() + offset));
}

float Image::F32(std::uint64_t offset) const
{
    return GX4::FloatFromBits(static_cast<std::uint32_t>(I32(offset)));
}

std::uint8_t Image::U8(std::uint64_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }

std::int32_t Image::Field(const Record& record, std::uint32_t field) const
{
    // A field whose four bytes run past the record's own size reads 0, even when those bytes exist
    // in the file.
    return std::uint64_t{field} + 4 <= record.size ? I32(std::uint64_t{record.offset} + field) : 0;
}

float Image::FloatField(const Record& record, std::uint32_t field) const
{
    return std::uint64_t{field} + 4 <= record.size ? F32(std::uint64_t{record.offset} + field) : 0.0f;
}

std::uint8_t Image::ByteField(const Record& record, std::uint32_t field) const
{
    return field < record.size ? U8(std::uint64_t{record.offset} + field) : 0;
}

std::u16string Image::String(std::int32_t stringOffset) const
{
    std::u16string text;
    if (stringOffset < 0) {
        return text;
    }
    // Reads UTF-16 code units two bytes at a time. A string that reaches the area end without a 0
    // terminator returns empty rather than truncated.
    for (std::uint64_t at = std::uint64_t{stringBegin_} + static_cast<std::uint32_t>(stringOffset); at + 2 <= stringEnd_;
         at += 2) {
        const auto unit = static_cast<char16_t>(GX4::LoadU16(bytes_.data() + at));
        if (unit == 0) {
            return text;
        }
        text.push_back(unit);
    }
    return {};
}

std::u16string Image::StringField(const Record& record, std::uint32_t field) const
{
    return String(Field(record, field));
}

std::uint32_t Image::DataAt(std::int32_t dataOffset, std::uint64_t bytes) const
{
    if (dataOffset < 0) {
        return 0;
    }
    const std::uint64_t at = std::uint64_t{dataBegin_} + static_cast<std::uint32_t>(dataOffset);
    // at < dataEnd_ also rejects a zero-byte request exactly at the end of the area.
    return at + bytes <= dataEnd_ && at < dataEnd_ ? static_cast<std::uint32_t>(at) : 0;
}

std::uint32_t Image::DataField(const Record& record, std::uint32_t field, std::uint64_t bytes) const
{
    return DataAt(Field(record, field), bytes);
}

std::int32_t Image::NameCount(NameList list) const
{
    // Negative counts read as 0.
    const std::int32_t count = I32(kNameLists[list].count);
    return count > 0 ? count : 0;
}

std::u16string Image::Name(NameList list, std::int32_t index) const
{
    if (index < 0 || index >= NameCount(list)) {
        return {};
    }
    // The table must hold index + 1 words. For example, index 2 needs 12 bytes, and its entry is
    // read at table + 8.
    const std::uint32_t table = DataAt(I32(kNameLists[list].table), 4 * (std::uint64_t{static_cast<std::uint32_t>(index)} + 1));
    return table ? String(I32(table + 4 * std::uint64_t{static_cast<std::uint32_t>(index)})) : std::u16string();
}

std::vector<Parameter> Image::ReadParameters(std::int32_t count, std::int32_t entries) const
{
    std::vector<Parameter> parameters;
    if (count <= 0) {
        return parameters;
    }
    // The whole table of count entries must fit the data area before any entry is read; otherwise
    // no parameters are returned. The first three words of each entry are read as the name offset,
    // the type and the value.
    const std::uint32_t base = DataAt(entries, std::uint64_t{kParameterBytes} * static_cast<std::uint32_t>(count));
    if (!base) {
        return parameters;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = base + std::uint64_t{kParameterBytes} * static_cast<std::uint32_t>(i);
        Parameter parameter;
        const std::int32_t name = I32(entry);
        // -1 marks an unnamed parameter. String returns empty for it, as for any negative offset.
        parameter.hasName = name != -1;
        parameter.name = String(name);
        parameter.type = I32(entry + 4);
        parameter.value = I32(entry + 8);
        if (parameter.type == 5) {
            parameter.value = parameter.value != 0 ? 1 : 0;
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::vector<Parameter> Image::ImageParameters() const
{
    // The header field points to an 8-byte pair in the data area: the count, then the entries'
    // data offset.
    const std::uint32_t table = DataAt(I32(header::kParameters), 8);
    return table ? ReadParameters(I32(table), I32(table + 4)) : std::vector<Parameter>();
}

std::vector<Parameter> Image::RecordParameters(const Record& record) const
{
    // Only kinds whose layout names a parameter table have parameters. Their count and entries are
    // the record fields at parameterTable and parameterTable + 4.
    const KindLayout* layout = FindKindLayout(record.kind);
    if (!layout || layout->parameterTable == 0) {
        return {};
    }
    return ReadParameters(Field(record, layout->parameterTable), Field(record, layout->parameterTable + 4));
}

std::int32_t Image::WarmUpSteps() const
{
    // This and the three accessors after it follow a header offset into the data area, and give 0
    // or false when that position lies outside it.
    const std::uint32_t at = DataAt(I32(header::kWarmUpSteps), 4);
    return at ? I32(at) : 0;
}

bool Image::SortByDepth() const
{
    const std::uint32_t at = DataAt(I32(header::kSortFlag), 1);
    return at && U8(at) != 0;
}

bool Image::StraightAlpha() const
{
    const std::uint32_t at = DataAt(I32(header::kStraightAlpha), 1);
    return at && U8(at) != 0;
}

std::int32_t Image::EndFrame() const
{
    const std::uint32_t at = DataAt(I32(header::kEndFrame), 4);
    return at ? I32(at) : 0;
}

}  // namespace pfx::fxsln
