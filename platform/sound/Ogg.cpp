#include "platform/sound/Ogg.h"

#include <algorithm>
#include <array>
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

constexpr int kMaxChannels = 8;

// Vorbis orders the channels of 3, 5, 6, 7 and 8 channel streams centre after front left; a wave
// buffer (and the mixer's fold-down) orders them front left, front right, centre, LFE, back,
// side. For each wave position, the Vorbis channel that goes there.
constexpr std::array<std::array<std::uint8_t, kMaxChannels>, kMaxChannels + 1> kWaveFromVorbis{{
    {},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 5, 3, 4},
    {0, 2, 1, 6, 5, 3, 4},
    {0, 2, 1, 7, 5, 6, 3, 4},
}};

void PutInWaveOrder(std::uint8_t* samples, std::size_t bytes, int channels)
{
    if (channels < 3 || channels > kMaxChannels || channels == 4) {
        return;
    }
    const auto& order = kWaveFromVorbis[static_cast<std::size_t>(channels)];
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * kWordBytes;
    std::array<std::uint8_t, kMaxChannels * kWordBytes> vorbisFrame;
    for (std::size_t at = 0; at + frameBytes <= bytes; at += frameBytes) {
        std::memcpy(vorbisFrame.data(), samples + at, frameBytes);
        for (std::size_t channel = 0; channel < static_cast<std::size_t>(channels); ++channel) {
            std::memcpy(samples + at + channel * kWordBytes, vorbisFrame.data() + order[channel] * kWordBytes,
                        kWordBytes);
        }
    }
}

// One ov_read of at most a piece, in wave channel order. Holes in the data are skipped; any other
// error counts as the end of the stream, since an error result must never move the write position
// backwards.
long ReadPiece(OggVorbis_File& stream, std::uint8_t* destination, std::uint32_t length)
{
    for (;;) {
        int section = 0;
        const long result = ov_read(&stream, reinterpret_cast<char*>(destination), static_cast<int>(length),
                                    kLittleEndian, kWordBytes, kSigned, &section);
        if (result == OV_HOLE) {
            continue;
        }
        if (result <= 0) {
            return 0;
        }
        const long bytes = std::min<long>(result, length);
        if (const vorbis_info* info = ov_info(&stream, section)) {
            PutInWaveOrder(destination, static_cast<std::size_t>(bytes), info->channels);
        }
        return bytes;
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

// A buffer or a stream plays in one format, so every link of a chained file must share the first
// link's channels and rate.
bool LinksShareOneFormat(OggVorbis_File& stream)
{
    const vorbis_info* first = ov_info(&stream, 0);
    for (long link = 1; link < ov_streams(&stream); ++link) {
        const vorbis_info* info = ov_info(&stream, static_cast<int>(link));
        if (first == nullptr || info == nullptr || info->channels != first->channels || info->rate != first->rate) {
            return false;
        }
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
    if (!DecoderSetsUp(stream) || !LinksShareOneFormat(stream)) {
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
