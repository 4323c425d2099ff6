#include "platform/sound/DSound8.h"

#include <cmath>
#include <cstring>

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
    if (wave.dataSize < lockedBytes) {
        std::memset(bytes + wave.dataSize, 0, lockedBytes - wave.dataSize);
        std::memcpy(bytes, wave.data.get(), wave.dataSize);
    } else {
        std::memcpy(bytes, wave.data.get(), lockedBytes);
    }
    buffer.Unlock(audio, lockedBytes, nullptr, 0);
}

void DecodeOggToBuffer(IDirectSoundBuffer8& buffer, Ogg& ogg)
{
    void* audio = nullptr;
    DWORD lockedBytes = 0;
    if (FAILED(buffer.Lock(0, 0, &audio, &lockedBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        return;
    }
    ov_time_seek(&ogg.stream, 0.0);
    ReadOgg(ogg.stream, static_cast<std::uint8_t*>(audio), lockedBytes);  // zeroes what it cannot fill
    buffer.Unlock(audio, lockedBytes, nullptr, 0);
}

}  // namespace

DSound8::~DSound8()
{
    Finalize();
}

bool DSound8::Initialize(HWND window)
{
    Finalize();
    if (FAILED(DirectSoundCreate8(nullptr, &directSound_, nullptr))) {
        directSound_ = nullptr;
        return false;
    }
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
    created->Release();
    if (FAILED(queried)) {
        return {};
    }
    return std::make_shared<SoundBufferHolder>(directSound_, buffer);
}

SoundBufferRef DSound8::CreateSoundBuffer(const char* path, PackageFileSystem* packageFileSystem)
{
    WaveData wave;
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
    const double samples = std::ceil(ov_time_total(&ogg.stream, -1) * static_cast<double>(ogg.info->rate) *
                                     static_cast<double>(ogg.info->channels));
    // The device refuses buffers beyond its limit, so a stream that claims a huge length (or
    // none) gives no buffer instead of a giant allocation.
    if (!(samples >= 0.0) || samples * 2.0 > static_cast<double>(DSBSIZE_MAX) || ogg.info->channels <= 0 ||
        ogg.info->rate <= 0) {
        return {};
    }
    const auto bytes = static_cast<std::uint32_t>(static_cast<std::int64_t>(samples)) * 2u;
    SoundBufferRef holder = CreateBuffer(Pcm16(static_cast<std::uint32_t>(ogg.info->channels),
                                               static_cast<std::uint32_t>(ogg.info->rate)),
                                         bytes);
    if (holder) {
        DecodeOggToBuffer(*holder->Get(), ogg);
    }
    return holder;
}

SoundBufferRef DSound8::CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate, std::uint32_t channels)
{
    return CreateBuffer(Pcm16(channels, sampleRate), bytes);
}

}  // namespace GX4
