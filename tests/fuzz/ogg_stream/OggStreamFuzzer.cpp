#include "platform/sound/Ogg.h"
#include "tests/fuzz/support/MemoryInputFile.h"

#include <ogg/ogg.h>

#include <vector>

namespace {

constexpr std::size_t kPageHeaderBytes = 27;
// Enough decoded sound to pass several packets, little enough to keep each input quick.
constexpr std::uint32_t kDecodedBytes = 32768;

// Every page carries a checksum the container checks before the decoder sees its packets, so
// mutated pages are dropped: this sets the checksum of every whole page found in the bytes.
void SetPageChecksums(std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 0;
    while (at + kPageHeaderBytes <= bytes.size()) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S') {
            ++at;
            continue;
        }
        const std::size_t segments = bytes[at + 26];
        const std::size_t headerBytes = kPageHeaderBytes + segments;
        if (at + headerBytes > bytes.size())
            return;
        std::size_t bodyBytes = 0;
        for (std::size_t i = 0; i < segments; ++i)
            bodyBytes += bytes[at + kPageHeaderBytes + i];
        if (at + headerBytes + bodyBytes > bytes.size())
            return;
        ogg_page page;
        page.header = bytes.data() + at;
        page.header_len = static_cast<long>(headerBytes);
        page.body = bytes.data() + at + headerBytes;
        page.body_len = static_cast<long>(bodyBytes);
        ogg_page_checksum_set(&page);
        at += headerBytes + bodyBytes;
    }
}

}  // namespace

// The Vorbis file library (1.3.7) loses eight bytes when a chained stream's later link has headers
// that do not parse: the serial-number list it makes while bisecting for links is dropped inside
// ov_open_callbacks, which then fails and leaves nothing for a caller to free. The library has no
// frame pointers, so the report's stack ends in it and only its name can be matched.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}

// The first byte says whether page checksums are set (bit 0) and picks loop points; the rest is
// an Ogg Vorbis stream, opened, decoded straight and then looped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0)
        SetPageChecksums(bytes);
    GX4::Ogg ogg;
    if (!ogg.Open(MemoryInputFile(bytes.data(), bytes.size()).c_str(), nullptr))
        return 0;
    std::vector<std::uint8_t> decoded(kDecodedBytes);
    if (GX4::ReadOgg(ogg.stream, decoded.data(), kDecodedBytes) > kDecodedBytes)
        __builtin_trap();
    const double loopStart = (data[0] >> 1 & 7) * 0.01;
    const double loopEnd = loopStart + (data[0] >> 4) * 0.01;
    if (GX4::ReadOggLooped(ogg.stream, decoded.data(), kDecodedBytes, loopStart, loopEnd) > kDecodedBytes)
        __builtin_trap();
    return 0;
}
