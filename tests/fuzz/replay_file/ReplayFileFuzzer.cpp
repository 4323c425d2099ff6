#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/files/FileReader.h"
#include "core/files/LittleEndian.h"
#include "platform/input/ReplayFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr std::uint8_t kMadeFileMode = 'W';
constexpr std::size_t kVersionOffset = 5;

// Whatever parses must serialize and parse back to the same contents.
void CheckRoundTrip(const GX4::ReplayFile::Contents& contents, std::uint32_t version) {
    std::vector<GX4::ReplayFile::Entry> entries(contents.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].present = true;
        entries[i].words = contents.entries[i];
        entries[i].heldAtStart = contents.heldAtStart[i];
    }
    const auto again =
        GX4::ReplayFile::Parse(GX4::ReplayFile::Serialize(version, contents.header, entries), version, false);
    if (!again || again->header != contents.header || again->entries != contents.entries ||
        again->heldAtStart != contents.heldAtStart) {
        std::abort();
    }
}

// The header read from the bytes as a file, field by field.
std::optional<GX4::ReplayFile::Contents> HeaderFromFile(std::span<const std::uint8_t> bytes, std::uint32_t version,
                                                        GX4::ReplayFile::Refusal* refusal) {
    static const std::string path = "/tmp/replay-file-fuzz-" + std::to_string(::getpid()) + ".rep";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::abort();
    }
    GX4::FileReader reader;
    if (!reader.Open(path.c_str())) {
        std::abort();
    }
    return GX4::ReplayFile::ParseHeader(reader, version, refusal);
}

// Every refusal says why; a file whose header is refused is refused whole, for that reason. The
// header read from a file is the header read from its bytes.
void ParseAndCheck(std::span<const std::uint8_t> bytes, std::uint32_t version) {
    GX4::ReplayFile::Refusal headerRefusal;
    const auto header = GX4::ReplayFile::Parse(bytes, version, true, &headerRefusal);
    const bool headerRead = header.has_value();
    GX4::ReplayFile::Refusal fileRefusal;
    const auto fromFile = HeaderFromFile(bytes, version, &fileRefusal);
    if (fromFile.has_value() != headerRead || fileRefusal.reason != headerRefusal.reason ||
        fileRefusal.ofTheVersion != headerRefusal.ofTheVersion || (header && header->header != fromFile->header)) {
        std::abort();
    }
    GX4::ReplayFile::Refusal refusal;
    const auto contents = GX4::ReplayFile::Parse(bytes, version, false, &refusal);
    if (headerRead != headerRefusal.reason.empty() || contents.has_value() != refusal.reason.empty() ||
        (!headerRead && (contents || refusal.reason != headerRefusal.reason))) {
        std::abort();
    }
    if (contents) {
        CheckRoundTrip(*contents, version);
    }
}

}  // namespace

// Two kinds of input. Bytes starting with 'W' make a well-formed file (words from the bytes
// after the first three), which then gets one byte changed at a place the input chooses: this
// reaches the packed streams. Any other bytes are the file itself; their version is taken from
// the bytes half of the time, so that the version check is passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && data[0] == kMadeFileMode) {
        std::vector<GX4::ReplayFile::Entry> entries(2);
        entries[0].present = true;
        for (std::size_t i = 4; i + 1 < size; i += 2) {
            entries[0].words.push_back(static_cast<std::uint16_t>(data[i] | data[i + 1] << 8));
        }
        entries[1].present = (data[3] & 1) != 0;
        entries[0].heldAtStart = static_cast<std::uint16_t>(data[3] & 2 ? data[1] : 0);
        auto file = GX4::ReplayFile::Serialize(7, std::span(data, 2), entries);
        file[(std::size_t{data[1]} << 8 | data[2]) % file.size()] ^= data[3];
        ParseAndCheck(file, 7);
        return 0;
    }
    std::uint32_t version = 1;
    if (size >= kVersionOffset + 4 && (size & 1) == 0) {
        version = GX4::LoadU32(data + kVersionOffset);
    }
    ParseAndCheck(std::span(data, size), version);
    return 0;
}
