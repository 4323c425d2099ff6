#include "zan/core/serial/PropertyBlock.h"

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/PropertyTypes.h"
#include "zan/core/serial/Record.h"

namespace Zan {

namespace {

// An entry's name length and legacy code; an empty name is a valid entry.
constexpr std::uint32_t kLeastEntryBytes = 8;

}  // namespace

bool ReadPropertyBlock(IFileIO* stream, bool schema, StoredBlock& block)
{
    block.used = 0;
    block.schemaVersion = 0;
    std::uint32_t count = 0;
    if (!stream->ReadNumber(count))
        count = 0;
    if (!CountFits(stream, count, kLeastEntryBytes, "property"))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A name's length read is kept apart from its bytes: an empty stored name is a valid
        // entry, a missing length is the end of the data.
        std::uint32_t nameLength = 0;
        if (!stream->ReadNumber(nameLength))
            break;
        if (block.used == block.entries.size())
            block.entries.emplace_back();
        StoredProperty& entry = block.entries[block.used];
        entry = StoredProperty{std::move(entry.name)};
        entry.name.clear();
        if (nameLength > 0 && !stream->ReadStringBytes(nameLength, entry.name))
            break;
        if (!stream->ReadNumber(entry.legacyCode))
            break;
        if (entry.legacyCode != 12)
            entry.size = LegacyCodeSize(entry.legacyCode);
        ++block.used;
    }
    if (schema) {
        std::int32_t version = 0;
        if (stream->ReadNumber(version)) {
            block.schemaVersion = version;
            for (std::size_t i = 0; i < block.used; ++i) {
                StoredProperty& entry = block.entries[i];
                stream->ReadNumber(entry.typeId);
                stream->ReadNumber(entry.size);
                stream->ReadNumber(entry.memberOffset);
            }
        }
    }
    return true;
}

bool SkipStoredValue(IFileIO* stream, std::uint32_t legacyCode, std::uint32_t size)
{
    if (legacyCode == kStringLegacyCode) {
        std::uint32_t length = 0;
        if (stream->ReadNumber(length))
            stream->SkipForward(length);
    } else {
        stream->SkipForward(size);
    }
    return true;
}

}  // namespace Zan
