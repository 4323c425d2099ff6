#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace GX4 {

class FileReader;

// The replay file: "GXRP", a zero byte, the version, the header block, then one entry of
// zlib-packed 16-bit words per recorded device. When a recording began with something held,
// the entries are followed by "HELD", the entry count and one word per entry of what each
// device held before its first word; files without it (all files of earlier builds) held
// nothing, and readers that stop after the entries still read the rest. Files are exchanged
// between players, so reading trusts no length before the bytes behind it are there.
namespace ReplayFile {

// Upper bound of one entry's words once inflated (about 310 hours of ticks), and of all the
// entries of one file together.
inline constexpr std::uint32_t kMaxRawBytes = 1u << 27;
inline constexpr std::uint64_t kMaxTotalRawBytes = std::uint64_t{1} << 28;

struct Entry {
    bool present = false;  // an absent entry is written with both lengths 0
    std::vector<std::uint16_t> words;
    std::uint16_t heldAtStart = 0;
};

struct Contents {
    std::vector<std::uint8_t> header;
    std::vector<std::vector<std::uint16_t>> entries;
    std::vector<std::uint16_t> heldAtStart;  // one per entry
};

std::vector<std::uint8_t> Serialize(std::uint32_t version, std::span<const std::uint8_t> header,
                                    const std::vector<Entry>& entries);

// Why a file was not taken.
struct Refusal {
    std::string reason;
    // False for a file that is no replay of the version asked for (too short for its mark and
    // version, no "GXRP", another version): a listing of this version's replays passes it by.
    bool ofTheVersion = false;
};

// The header and entries of a well-formed file of this version; nothing for anything else, with
// the reason in refusal. With headerOnly the entries are neither read nor checked. Every length
// and claimed size of the entries is checked before any entry is inflated.
std::optional<Contents> Parse(std::span<const std::uint8_t> bytes, std::uint32_t version, bool headerOnly,
                              Refusal* refusal = nullptr);

// The header of the file open in reader, read from its start, with the header and the refusals
// Parse gives with headerOnly. Nothing past the header block is read: a header costs its own
// bytes, whatever follows it.
std::optional<Contents> ParseHeader(FileReader& reader, std::uint32_t version, Refusal* refusal = nullptr);

}  // namespace ReplayFile
}  // namespace GX4
