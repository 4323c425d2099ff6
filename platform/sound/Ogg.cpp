#include "platform/sound/Ogg.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/files/PackageFileReader.h"

namespace GX4 {

namespace {

constexpr std::uint32_t kPieceBytes = 4096;
constexpr int kLittleEndian = 0;
constexpr int kWordBytes = 2;
constexpr int kSigned = 1;

// The stream's data source: a package reader with the entry size taken at open and a base.
struct OggSource {
    PackageFileReader reader;
    std::uint32_t entrySize = 0;
    std::uint32_t baseOffset = 0;
};

std::size_t ReadCallback(void* destination, std::size_t size, std::size_t count, void* source)
{
    auto* ogg = static_cast<OggSource*>(source);
    if (size == 0 || count == 0) {
        return 0;
    }
    const std::uint64_t wanted = std::min<std::uint64_t>(std::uint64_t{size} * count, 0xFFFFFFFFu);
    ogg->reader.Read(destination, static_cast<std::uint32_t>(wanted));
    return ogg->reader.LastCount() / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    auto* ogg = static_cast<OggSource*>(source);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset));
    std::uint32_t result = 0;
    switch (origin) {
    case SEEK_SET:
        result = ogg->reader.Seek(static_cast<std::int32_t>(ogg->baseOffset + static_cast<std::uint32_t>(low)), 0);
        break;
    case SEEK_CUR:
        result = ogg->reader.Seek(low, 1);
        break;
    case SEEK_END:
        result = ogg->reader.Seek(
            static_cast<std::int32_t>(ogg->baseOffset + ogg->entrySize + static_cast<std::uint32_t>(low)), 0);
        break;
    default:
        return -1;
    }
    return result == 0xFFFFFFFFu ? -1 : 0;
}

int CloseCallback(void* source)
{
    auto* ogg = static_cast<OggSource*>(source);
    ogg->reader.Close();
    delete ogg;
    return 0;
}

long TellCallback(void* source)
{
    auto* ogg = static_cast<OggSource*>(source);
    return static_cast<long>(ogg->reader.GetPosition() - ogg->baseOffset);
}

constexpr ov_callbacks kCallbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};

// One ov_read of at most a piece. Holes in the data are skipped; any other error counts as the
// end of the stream, since an error result must never move the write position backwards.
long ReadPiece(OggVorbis_File& stream, std::uint8_t* destination, std::uint32_t length)
{
    for (;;) {
        int section = 0;
        const long result = ov_read(&stream, reinterpret_cast<char*>(destination), static_cast<int>(length),
                                    kLittleEndian, kWordBytes, kSigned, &section);
        if (result == OV_HOLE) {
            continue;
        }
        return result < 0 ? 0 : std::min<long>(result, length);
    }
}

// True when a decoder can be set up for every link. Opening reads the headers only and accepts a
// setup header whose codebooks cannot all be built (a code that does not fill its tree); decoding
// such a stream later divides by the unbuilt books' zero dimension. The library keeps the books it
// built even when set-up fails part way, so a later set-up would pass: this has to be the first
// (our sources seek, so opening sets none up).
bool DecoderSetsUp(OggVorbis_File& stream)
{
    for (long link = 0; link < ov_streams(&stream); ++link) {
        vorbis_info* info = ov_info(&stream, static_cast<int>(link));
        vorbis_dsp_state decoder;
        if (info == nullptr || vorbis_synthesis_init(&decoder, info) != 0) {
            return false;
        }
        vorbis_dsp_clear(&decoder);
    }
    return true;
}

}  // namespace

Ogg::Ogg()
{
    std::memset(&stream, 0, sizeof stream);
}

Ogg::~Ogg()
{
    Clear();
}

void Ogg::Clear()
{
    ov_clear(&stream);
    info = nullptr;
}

bool Ogg::Open(const char* path, PackageFileSystem* packageFileSystem)
{
    auto source = std::make_unique<OggSource>();
    if (path == nullptr || !source->reader.OpenFromPackage(path, packageFileSystem)) {
        return false;
    }
    source->entrySize = source->reader.GetSize();
    source->baseOffset = 0;
    Clear();
    if (ov_open_callbacks(source.get(), &stream, nullptr, 0, kCallbacks) < 0) {
        // A failed open leaves the data source to its owner.
        source->reader.Close();
        std::memset(&stream, 0, sizeof stream);
        return false;
    }
    source.release();  // the close callback frees it
    if (!DecoderSetsUp(stream)) {
        Clear();
        return false;
    }
    info = ov_info(&stream, -1);
    return true;
}

std::uint32_t ReadOgg(OggVorbis_File& stream, std::uint8_t* destination, std::uint32_t size)
{
    std::uint32_t decoded = 0;
    while (decoded < size) {
        const long result = ReadPiece(stream, destination + decoded, std::min(size - decoded, kPieceBytes));
        if (result == 0) {
            std::memset(destination + decoded, 0, size - decoded);
            return decoded;
        }
        decoded += static_cast<std::uint32_t>(result);
    }
    return size;
}

std::uint32_t ReadOggLooped(OggVorbis_File& stream, std::uint8_t* destination, std::uint32_t size,
                            double loopStart, double loopEnd)
{
    std::uint32_t decoded = 0;
    bool restartedWithoutData = false;
    while (decoded < size) {
        const long result = ReadPiece(stream, destination + decoded, std::min(size - decoded, kPieceBytes));
        if (result != 0) {
            decoded += static_cast<std::uint32_t>(result);
            restartedWithoutData = false;
            const double now = ov_time_tell(&stream);
            if (now > loopEnd) {
                // Keep the overshoot: land as far after the loop start as the decoder ran past the end.
                ov_time_seek(&stream, now - loopEnd + loopStart);
            }
            continue;
        }
        if (restartedWithoutData) {
            // A stream that yields nothing even from its start would be asked for data forever.
            std::memset(destination + decoded, 0, size - decoded);
            return decoded;
        }
        ov_time_seek(&stream, 0.0);
        restartedWithoutData = true;
    }
    return size;
}

}  // namespace GX4
