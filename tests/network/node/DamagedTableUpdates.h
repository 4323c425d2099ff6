#pragma once

#include "core/files/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace NetTest {

// A table-update body a hostile peer may send, and the reason the reader gives for refusing it.
struct DamagedTableUpdate {
    std::string name;
    std::vector<std::uint8_t> body;
    std::string reason;
};

// Raw data of version 9 setting hp to 99, as a writer makes it: version, one entry, end marker.
inline std::vector<std::uint8_t> HpRaw(bool endMarker = true)
{
    std::vector<std::uint8_t> raw = {9, 0, 0, 0, 2, 'h', 'p', 0, 99, 0, 0, 0};
    if (endMarker) raw.push_back(5);
    return raw;
}

// A body of raw data whose u16 raw length says `stated`, its stream cut to `streamBytes` bytes
// (all of it when larger).
inline std::vector<std::uint8_t> BodyOf(const std::vector<std::uint8_t>& raw, std::uint32_t stated,
                                        std::size_t streamBytes = SIZE_MAX)
{
    std::vector<std::uint8_t> body(2 + compressBound(raw.size()));
    uLongf packed = body.size() - 2;
    compress2(body.data() + 2, &packed, raw.data(), raw.size(), 9);
    GX4::StoreU16(body.data(), static_cast<std::uint16_t>(stated));
    body.resize(2 + std::min<std::size_t>(packed, streamBytes));
    return body;
}

// Every way a body can be damaged: cut anywhere, stating a wrong length, not zlib, bytes after
// its stream, or inflating to raw data that is not a whole update. None may change the replica or be acknowledged. No two
// in a row give the same reason (the error log counts a repeated text instead of printing it).
inline std::vector<DamagedTableUpdate> DamagedTableUpdates()
{
    const std::vector<std::uint8_t> raw = HpRaw();
    const std::vector<std::uint8_t> whole = BodyOf(raw, 13);
    const std::size_t stream = whole.size() - 2;  // 17 bytes
    std::vector<std::uint8_t> notZlib = {13, 0};
    notZlib.insert(notZlib.end(), stream, 0xAB);
    // A string entry stating 200 bytes where 3 follow.
    const std::vector<std::uint8_t> longEntry = {9, 0, 0, 0, 2, 'h', 'p', 3, 200, 'a', 'b', 'c', 5};
    const std::string stated13 = "its stated 13 bytes";
    std::vector<std::uint8_t> trailed = whole;
    trailed.push_back(0);
    return {
        {"empty", {}, "cut short: it ends after 0 of the 2 bytes of its raw length"},
        {"one byte", {13}, "cut short: it ends after 1 of the 2 bytes of its raw length"},
        {"its raw length alone", {13, 0}, "cut short: it ends after its raw length"},
        {"one stream byte", BodyOf(raw, 13, 1), "damaged: its stream does not inflate to " + stated13},
        {"stating 0 bytes", BodyOf(raw, 0), "damaged: its stated 0 bytes are fewer than the 5 of a version and the end marker"},
        {"stating 4 bytes", BodyOf(raw, 4), "damaged: its stated 4 bytes are fewer than the 5 of a version and the end marker"},
        {"stating one byte more", BodyOf(raw, 14), "cut short: its stream breaks off after 13 of its stated 14 bytes"},
        {"stating one byte less", BodyOf(raw, 12), "damaged: its stream does not inflate to its stated 12 bytes"},
        {"stating more than a stream can hold", BodyOf(raw, 65535),
         "damaged: its stated 65535 bytes are more than its " + std::to_string(stream) + " compressed bytes can hold"},
        {"its stream cut in half", BodyOf(raw, 13, stream / 2), "cut short: its stream breaks off after 6 of " + stated13},
        {"its stream without its last byte", BodyOf(raw, 13, stream - 1), "damaged: its stream does not inflate to " + stated13},
        {"an entry past its data", BodyOf(longEntry, 13), "damaged: entry 1 runs past its 13 bytes"},
        {"not zlib", notZlib, "damaged: its stream does not inflate to " + stated13},
        {"a byte after its stream", trailed, "damaged: 1 bytes follow the end of its stream"},
        {"no end marker", BodyOf(HpRaw(false), 12), "damaged: its entries do not end with the end marker"},
    };
}

}  // namespace NetTest
