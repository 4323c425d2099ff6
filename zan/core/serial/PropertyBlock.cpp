#include "zan/core/serial/PropertyBlock.h"

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/PropertyTypes.h"


namespace Zan {

StoredBlock ReadPropertyBlock(IFileIO* stream, bool schema)
{
    StoredBlock block;
    std::uint32_t count = 0;
    if (!stream->Read(&count, sizeof count))
        count = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        StoredProperty entry;
        std::uint32_t nameLength = 0;
        // The name is read as ReadString would, keeping the length read apart: an empty stored
        // name is a valid entry, a missing length is the end of the data.
        if (!stream->Read(&nameLength, sizeof nameLength))
            break;
        if (nameLength > 0 && !stream->ReadStringBytes(nameLength, entry.name))
            break;
        if (!stream->Read(&entry.legacyCode, sizeof entry.legacyCode))
            break;
        if (entry.legacyCode != 12)
            entry.size = LegacyCodeSize(entry.legacyCode);
        block.entries.push_back(std::move(entry));
    }
    if (schema) {
        std::int32_t version = 0;
        if (stream->Read(&version, sizeof version)) {
            block.schemaVersion = version;
            for (StoredProperty& entry : block.entries) {
                stream->Read(&entry.typeId, sizeof entry.typeId);
                stream->Read(&entry.size, sizeof entry.size);
                stream->Read(&entry.memberOffset, sizeof entry.memberOffset);
            }
        }
    }
    return block;
}

bool SkipStoredValue(IFileIO* stream, const StoredProperty& entry)
{
    if (entry.legacyCode == kStringLegacyCode) {
        std::uint32_t length = 0;
        if (stream->Read(&length, sizeof length))
            stream->SkipForward(length);
    } else {
        stream->SkipForward(entry.size);
    }
    return true;
}

}  // namespace Zan
