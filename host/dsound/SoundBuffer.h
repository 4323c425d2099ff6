#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/dsound/DirectSound.h"

namespace Host {

class SoundMixer;

// A secondary buffer of 8- or 16-bit PCM. Its cursors are byte offsets: the play cursor is how
// far the mixer has consumed the buffer, the write cursor lies one mixer step ahead of it while
// playing (the bytes the mixer may take next), and both advance as the output plays. A locked
// region is handed out as a copy and written back by Unlock, so the mixer never reads bytes the
// application is writing.
class SoundBuffer final : public IDirectSoundBuffer8 {
public:
    // False when the format is not one this mixer plays (PCM, 1 to 8 channels, 8 or 16 bits,
    // a consistent block alignment).
    static bool IsPlayableFormat(const WAVEFORMATEX& format);

    SoundBuffer(std::shared_ptr<SoundMixer> mixer, const WAVEFORMATEX& format, DWORD bytes);

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
    HRESULT GetFormat(WAVEFORMATEX* format) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2,
                 DWORD* bytes2, DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) override;

    // Called by the mixer with its lock held: adds this voice to the interleaved stereo
    // accumulator and advances the play position.
    void MixInto(float* stereo, std::size_t frames, std::uint32_t outputRate);

private:
    struct LockedRegion {
        DWORD offset1 = 0;
        std::vector<std::uint8_t> piece1;
        std::vector<std::uint8_t> piece2;  // continues at offset 0 when the region wraps
    };

    ~SoundBuffer();

    DWORD PlayCursorLocked() const;
    DWORD WriteCursorLocked() const;
    float SampleAt(std::uint32_t frame, std::uint32_t channel) const;
    template <class Fetch>
    void MixFrames(float* stereo, std::size_t frames, std::uint64_t step, Fetch fetch);

    std::shared_ptr<SoundMixer> mixer_;
    WAVEFORMATEX format_;
    std::vector<std::uint8_t> data_;
    std::uint32_t frameCount_;
    // Play position in frames, 32.32 fixed point, so resampling keeps its fraction.
    std::uint64_t position_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    LONG volume_ = DSBVOLUME_MAX;
    float gain_ = 1.0f;
    std::vector<LockedRegion> locks_;
    std::atomic<ULONG> references_{1};
};

// DirectSound's curve: hundredths of a decibel to a linear factor; the minimum is silence.
float GainFromAttenuation(LONG hundredthsOfDecibel);

}  // namespace Host
