/*
 * Wraps a DirectSound8 device and turns sound files into filled static secondary buffers. A file
 * is read as a wave first. If that fails, it is opened as an Ogg stream, checked against the
 * device's size limit, decoded in full to 16-bit samples and copied into a buffer sized to the
 * decoded bytes. Every buffer is returned in a shared holder that also keeps the device
 * referenced. Initialize must succeed before any buffer can be made.
 */
#include "platform/sound/DSound8.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sound/Ogg.h"
#include "platform/sound/WaveData.h"
#include "platform/sound/WaveReader.h"

namespace GX4 {

namespace {

constexpr DWORD kBufferFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
constexpr DWORD kBufferDescBytes = 36;
constexpr WORD kBitsPerSample = 16;

WAVEFORMATEX Pcm16(std::uint32_t channels, std::uint32_t sampleRate)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = kBitsPerSample;
    // For example, 2 channels give 2*16/8 = 4 bytes per frame, which at 44100 Hz is 176400 bytes
    // per second.
    format.nBlockAlign = static_cast<WORD>(channels * kBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * sampleRate;
    format.cbSize = 0;
    return format;
}

// Copies the samples into the whole buffer, zeroing what the data does not cover.
void CopyWaveToBuffer(IDirectSoundBuffer8& buffer, const WaveData& wave)
{
    void* audio = nullptr;
    DWORD lockedBytes = 0;
    if (FAILED(buffer.Lock(0, 0, &audio, &lockedBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(audio);
    // When the data is shorter than the buffer, the tail is zeroed so it plays silence. Longer
    // data is cut at the buffer's end.
    if (wave.dataSize < lockedBytes) {
        std::memset(bytes + wave.dataSize, 0, lockedBytes - wave.dataSize);
        std::memcpy(bytes, wave.data.get(), wave.dataSize);
    } else {
        std::memcpy(bytes, wave.data.get(), lockedBytes);
    }
    buffer.Unlock(audio, lockedBytes, nullptr, 0);
}

// The whole stream's samples, or nothing when they would not fit in a buffer. The length the
// stream claims can differ from what decodes (holes in a damaged file, a last page that
// overstates its position), so the samples themselves decide.
std::vector<std::uint8_t> DecodeWholeStream(Ogg& ogg)
{
    // Whole frames a piece: the decoder gives nothing for room smaller than a frame.
    constexpr std::uint32_t kPieceFrames = 1u << 15;
    // Each sample takes two bytes per channel, so a stereo piece is 32768*2*2 = 131072 bytes.
    const std::uint32_t pieceBytes = kPieceFrames * static_cast<std::uint32_t>(ogg.info->channels) * 2u;
    std::vector<std::uint8_t> samples;
    // Decoding starts at the stream's beginning, whatever position earlier reads left it at.
    ov_time_seek(&ogg.stream, 0.0);
    for (;;) {
        const std::size_t decoded = samples.size();
        // The limit is checked before each piece, so the vector can grow up to one piece past it
        // before the result is dropped.
        if (decoded > DSBSIZE_MAX) {
            return {};
        }
        samples.resize(decoded + pieceBytes);
        const std::uint32_t piece = ReadOgg(ogg.stream, samples.data() + decoded, pieceBytes);
        // A short read ends the stream, and the vector is trimmed to the bytes actually decoded.
        if (piece < pieceBytes) {
            samples.resize(decoded + piece);
            return samples;
        }
    }
}

void CopyToBuffer(IDirectSoundBuffer8& buffer, const std::vector<std::uint8_t>& samples)
{
    void* audio = nullptr;
    DWORD lockedBytes = 0;
    if (FAILED(buffer.Lock(0, 0, &audio, &lockedBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        return;
    }
    // Copies whichever is smaller, the locked size or the decoded size.
    std::memcpy(audio, samples.data(), std::min<std::size_t>(lockedBytes, samples.size()));
    buffer.Unlock(audio, lockedBytes, nullptr, 0);
}

}  // namespace

DSound8::~DSound8()
{
    Finalize();
}

bool DSound8::Initialize(HWND window)
{
    // Releasing any earlier device first lets Initialize be called again.
    Finalize();
    if (FAILED(DirectSoundCreate8(nullptr, &directSound_, nullptr))) {
        directSound_ = nullptr;
        return false;
    }
    // Priority level is tried first and normal level is the fallback. Only when both fail is the
    // device released.
    if (FAILED(directSound_->SetCooperativeLevel(window, DSSCL_PRIORITY)) &&
        FAILED(directSound_->SetCooperativeLevel(window, DSSCL_NORMAL))) {
        Finalize();
        return false;
    }
    return true;
}

void DSound8::Finalize()
{
    if (directSound_ != nullptr) {
        directSound_->Release();
        directSound_ = nullptr;
    }
}

SoundBufferRef DSound8::CreateBuffer(const WAVEFORMATEX& format, std::uint32_t bytes)
{
    if (directSound_ == nullptr) {
        return {};
    }
    DSBUFFERDESC desc;
    desc.dwSize = kBufferDescBytes;
    desc.dwFlags = kBufferFlags;
    desc.dwBufferBytes = bytes;
    desc.dwReserved = 0;
    desc.lpwfxFormat = &format;
    desc.guid3DAlgorithm = GUID_NULL;
    IDirectSoundBuffer* created = nullptr;
    if (FAILED(directSound_->CreateSoundBuffer(&desc, &created, nullptr))) {
        return {};
    }
    IDirectSoundBuffer8* buffer = nullptr;
    const HRESULT queried = created->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer));
    // The first interface is released whatever the query returns. On success, the holder adopts
    // the reference to the buffer8 interface.
    created->Release();
    if (FAILED(queried)) {
        return {};
    }
    // The holder adds its own reference to the device, so the device lives as long as the buffer,
    // even after Finalize.
    return std::make_shared<SoundBufferHolder>(directSound_, buffer);
}

SoundBufferRef DSound8::CreateSoundBuffer(const char* path, PackageFileSystem* packageFileSystem)
{
    WaveData wave;
    // Wave reading comes first, and Ogg decoding is tried only when it fails.
    if (ReadWave(path, packageFileSystem, wave)) {
        SoundBufferRef holder = CreateBuffer(wave.format, wave.dataSize);
        if (holder) {
            CopyWaveToBuffer(*holder->Get(), wave);
        }
        return holder;
    }

    Ogg ogg;
    if (!ogg.Open(path, packageFileSystem) || ogg.info == nullptr) {
        return {};
    }
    // The device refuses buffers beyond its limit, so a stream that claims a huge length gives no
    // buffer before anything is decoded.
    const double claimed = static_cast<double>(ov_pcm_total(&ogg.stream, -1)) * ogg.info->channels * 2.0;
    // Channels and rate are checked here so that Pcm16 and the piece size get positive values.
    if (claimed > static_cast<double>(DSBSIZE_MAX) || ogg.info->channels <= 0 || ogg.info->rate <= 0) {
        return {};
    }
    const std::vector<std::uint8_t> samples = DecodeWholeStream(ogg);
    // An empty result covers both a stream that decodes nothing and one that passed the limit
    // while decoding.
    if (samples.empty() || samples.size() > DSBSIZE_MAX) {
        return {};
    }
    SoundBufferRef holder = CreateBuffer(Pcm16(static_cast<std::uint32_t>(ogg.info->channels),
                                               static_cast<std::uint32_t>(ogg.info->rate)),
                                         static_cast<std::uint32_t>(samples.size()));
    if (holder) {
        CopyToBuffer(*holder->Get(), samples);
    }
    return holder;
}

SoundBufferRef DSound8::CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate, std::uint32_t channels)
{
    // The buffer is returned as created, with no samples copied in.
    return CreateBuffer(Pcm16(channels, sampleRate), bytes);
}

}  // namespace GX4
