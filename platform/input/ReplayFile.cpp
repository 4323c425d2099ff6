#include "platform/input/ReplayFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"

namespace GX4::ReplayFile {
namespace {

constexpr std::uint8_t kMagic[4] = {'G', 'X', 'R', 'P'};
constexpr std::uint32_t kCompressSlack = 2048;
// Deflate never packs more than 1032 bytes into one; a raw length beyond that can't be real.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint32_t kEntryHeadBytes = 8;
constexpr std::uint8_t kHeldTag[4] = {'H', 'E', 'L', 'D'};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Reads fields from the front of the bytes that are left.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    std::size_t Left() const { return rest_.size(); }

    bool U32(std::uint32_t* value) {
        if (rest_.size() < 4) {
            return false;
        }
        *value = LoadU32(rest_.data());
        rest_ = rest_.subspan(4);
        return true;
    }

    bool Bytes(std::size_t count, std::span<const std::uint8_t>* bytes) {
        if (rest_.size() < count) {
            return false;
        }
        *bytes = rest_.first(count);
        rest_ = rest_.subspan(count);
        return true;
    }

private:
    std::span<const std::uint8_t> rest_;
};

bool ReadEntry(Cursor& cursor, std::uint64_t* totalRaw, std::vector<std::uint16_t>* words) {
    std::uint32_t packed = 0;
    std::uint32_t raw = 0;
    std::span<const std::uint8_t> stream;
    if (!cursor.U32(&packed) || !cursor.U32(&raw) || !cursor.Bytes(packed, &stream)) {
        return false;
    }
    if (packed == 0) {
        return true;  // an entry whose compression failed on saving, or an absent one
    }
    if (raw % 2 != 0 || raw > kMaxRawBytes || raw > kMaxInflateRatio * packed) {
        return false;
    }
    *totalRaw += raw;
    if (*totalRaw > kMaxTotalRawBytes) {
        return false;
    }
    if (raw == 0) {
        return true;
    }
    // Inflated straight into the words, sized once from R: a file near the limit takes the
    // limit's memory, not twice it.
    words->resize(raw / 2);
    if (Uncompress(stream.data(), packed, words->data(), raw) != raw) {
        *words = {};
        return false;
    }
    if constexpr (std::endian::native != std::endian::little) {
        for (std::uint16_t& word : *words) {
            word = static_cast<std::uint16_t>(word << 8 | word >> 8);
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> Serialize(std::uint32_t version, std::span<const std::uint8_t> header,
                                    const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    out.push_back(0);
    PutU32(out, version);
    PutU32(out, static_cast<std::uint32_t>(header.size()));
    out.insert(out.end(), header.begin(), header.end());
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        if (!entry.present) {
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        const auto raw = static_cast<std::uint32_t>(entry.words.size() * 2);
        std::vector<std::uint8_t> rawBytes(raw);
        for (std::size_t i = 0; i < entry.words.size(); ++i) {
            rawBytes[2 * i] = static_cast<std::uint8_t>(entry.words[i]);
            rawBytes[2 * i + 1] = static_cast<std::uint8_t>(entry.words[i] >> 8);
        }
        std::vector<std::uint8_t> packed(std::size_t{raw} + kCompressSlack);
        const std::uint32_t packedLength =
            Compress(rawBytes.data(), raw, packed.data(), static_cast<std::uint32_t>(packed.size()));
        PutU32(out, packedLength);
        PutU32(out, raw);
        out.insert(out.end(), packed.begin(), packed.begin() + packedLength);
    }
    const bool anyHeld = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.heldAtStart != 0; });
    if (anyHeld) {
        out.insert(out.end(), kHeldTag, kHeldTag + 4);
        PutU32(out, static_cast<std::uint32_t>(entries.size()));
        for (const Entry& entry : entries) {
            out.push_back(static_cast<std::uint8_t>(entry.heldAtStart));
            out.push_back(static_cast<std::uint8_t>(entry.heldAtStart >> 8));
        }
    }
    return out;
}

std::optional<Contents> Parse(std::span<const std::uint8_t> bytes, std::uint32_t version, bool headerOnly) {
    Cursor cursor(bytes);
    std::span<const std::uint8_t> magic;
    std::span<const std::uint8_t> zero;
    std::uint32_t fileVersion = 0;
    if (!cursor.Bytes(4, &magic) || std::memcmp(magic.data(), kMagic, 4) != 0 || !cursor.Bytes(1, &zero) ||
        zero[0] != 0 || !cursor.U32(&fileVersion) || fileVersion != version) {
        return std::nullopt;
    }
    std::uint32_t headerLength = 0;
    std::span<const std::uint8_t> header;
    if (!cursor.U32(&headerLength) || !cursor.Bytes(headerLength, &header)) {
        return std::nullopt;
    }
    Contents contents;
    contents.header.assign(header.begin(), header.end());
    if (headerOnly) {
        return contents;
    }
    std::uint32_t entryCount = 0;
    if (!cursor.U32(&entryCount) || entryCount > cursor.Left() / kEntryHeadBytes) {
        return std::nullopt;
    }
    contents.entries.resize(entryCount);
    std::uint64_t totalRaw = 0;
    for (auto& words : contents.entries) {
        if (!ReadEntry(cursor, &totalRaw, &words)) {
            return std::nullopt;
        }
    }
    contents.heldAtStart.assign(entryCount, 0);
    // Bytes after the entries that are not this block are left alone, as before it existed.
    std::span<const std::uint8_t> tag;
    if (cursor.Left() >= 4 && cursor.Bytes(4, &tag) && std::memcmp(tag.data(), kHeldTag, 4) == 0) {
        std::uint32_t heldCount = 0;
        std::span<const std::uint8_t> held;
        if (!cursor.U32(&heldCount) || heldCount != entryCount || !cursor.Bytes(std::size_t{heldCount} * 2, &held)) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < heldCount; ++i) {
            contents.heldAtStart[i] = static_cast<std::uint16_t>(held[2 * i] | held[2 * i + 1] << 8);
        }
    }
    return contents;
}

}  // namespace GX4::ReplayFile
