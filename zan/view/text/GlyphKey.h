#pragma once

// The glyph cache's key: the character (at most 5 of its bytes, zero-filled to 8) and the whole
// applied record, compared byte by byte as unsigned bytes. Records made by copying a default
// record and assigning fields keep their padding zero, so equal fields make equal keys.

#include "zan/view/text/StringLayoutProperty.h"

#include <cstring>

namespace Zan {

struct GlyphKey {
    static constexpr std::size_t kCharacterBytes = 8;
    static constexpr std::size_t kTakenBytes = 5;

    GlyphKey(const char* character, const StringLayoutProperty& record)
    {
        std::memset(bytes, 0, sizeof bytes);
        for (std::size_t i = 0; i < kTakenBytes && character[i] != '\0'; ++i)
            bytes[i] = static_cast<unsigned char>(character[i]);
        std::memcpy(bytes + kCharacterBytes, static_cast<const void*>(&record), sizeof record);
    }

    // In-place forms for a key kept between lookups: most characters in a row share a record,
    // and the record is most of the key.
    void SetCharacter(const char* character)
    {
        std::memset(bytes, 0, kCharacterBytes);
        for (std::size_t i = 0; i < kTakenBytes && character[i] != '\0'; ++i)
            bytes[i] = static_cast<unsigned char>(character[i]);
    }
    // True when the record differed from the one the key held.
    bool SetRecord(const StringLayoutProperty& record)
    {
        if (std::memcmp(bytes + kCharacterBytes, static_cast<const void*>(&record), sizeof record) == 0)
            return false;
        std::memcpy(bytes + kCharacterBytes, static_cast<const void*>(&record), sizeof record);
        return true;
    }

    bool operator<(const GlyphKey& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) < 0; }
    bool operator==(const GlyphKey& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }

    unsigned char bytes[kCharacterBytes + sizeof(StringLayoutProperty)];
};

}  // namespace Zan
