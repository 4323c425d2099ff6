/*
 * Implements a secondary sound buffer as a byte vector that a shared SoundMixer mixes in software.
 * The constructor registers the buffer with the mixer and the destructor removes it. Methods that
 * touch play state take the mixer's mutex, so application calls never overlap MixInto. Lock copies
 * a range out into a LockedRegion, and Unlock finds it by the first piece's pointer and copies it
 * back. MixInto resamples with a 32.32 position, interpolating linearly between neighbouring
 * frames and folding each layout to stereo.
 */
#include "host/dsound/SoundBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/dsound/SoundMixer.h"
#include "host/dsound/StereoFoldDown.h"

namespace Host {

float GainFromAttenuation(LONG hundredthsOfDecibel)
{
    if (hundredthsOfDecibel <= DSBVOLUME_MIN) {
        return 0.0f;
    }
    // Example: -600 gives 10^(-600/2000) ≈ 0.501 and 0 gives 1.0. At or below -10000 the result is
    // exactly zero.
    return static_cast<float>(std::pow(10.0, static_cast<double>(hundredthsOfDecibel) / 2000.0));
}

bool SoundBuffer::IsPlayableFormat(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels == 0 || format.nChannels > 8) {
        return false;
    }
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) {
        return false;
    }
    // Block alignment must equal channels times bytes per sample, so 2 channels at 16 bits need 4;
    // all frame-to-byte math relies on this.
    return format.nSamplesPerSec >= 100 && format.nSamplesPerSec <= 384000 &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

SoundBuffer::SoundBuffer(std::shared_ptr<SoundMixer> mixer, const WAVEFORMATEX& format, DWORD bytes)
    : mixer_(std::move(mixer)), format_(format), data_(bytes, format.wBitsPerSample == 8 ? 0x80 : 0x00),
      frameCount_(bytes / format.nBlockAlign)
{
    // From here on the mixer can call MixInto on this buffer, and the destructor's Remove must run
    // before the buffer is freed.
    mixer_->Add(this);
}

SoundBuffer::~SoundBuffer()
{
    mixer_->Remove(this);
}

HRESULT SoundBuffer::QueryInterface(const GUID& iid, void** object)
{
    if (object == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    if (iid == IID_IDirectSoundBuffer8 || iid == IID_IDirectSoundBuffer) {
        AddRef();
        *object = static_cast<IDirectSoundBuffer8*>(this);
        return DS_OK;
    }
    *object = nullptr;
    return DSERR_NOINTERFACE;
}

ULONG SoundBuffer::AddRef()
{
    return references_.fetch_add(1) + 1;
}

ULONG SoundBuffer::Release()
{
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) {
        // The last Release deletes the buffer, which also unregisters it from the mixer.
        delete this;
    }
    return left;
}

DWORD SoundBuffer::PlayCursorLocked() const
{
    // Scales the integer part of the fixed-point frame position to bytes; 10.5 frames with 4-byte
    // blocks reads as byte 40.
    return static_cast<DWORD>(position_ >> 32) * format_.nBlockAlign;
}

DWORD SoundBuffer::WriteCursorLocked() const
{
    const DWORD play = PlayCursorLocked();
    if (!playing_ || data_.empty()) {
        return play;
    }
    // The mixer may take up to one output chunk of this buffer (plus the interpolation frame)
    // at its next step; everything before that is committed.
    const std::uint64_t leadFrames =
        (std::uint64_t{mixer_->ChunkFrames()} * format_.nSamplesPerSec + mixer_->OutputRate() - 1) /
            mixer_->OutputRate() + 1;
    // The lead is capped one block short of the buffer size so the write cursor never lands back
    // on the play cursor. The modulo wraps it past the end.
    const std::uint64_t lead = std::min<std::uint64_t>(leadFrames * format_.nBlockAlign, data_.size() - format_.nBlockAlign);
    return static_cast<DWORD>((play + lead) % data_.size());
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor)
{
    std::lock_guard lock(mixer_->Mutex());
    if (playCursor != nullptr) {
        *playCursor = PlayCursorLocked();
    }
    if (writeCursor != nullptr) {
        *writeCursor = WriteCursorLocked();
    }
    return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WAVEFORMATEX* format)
{
    if (format == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *format = format_;
    return DS_OK;
}

HRESULT SoundBuffer::GetVolume(LONG* volume)
{
    if (volume == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard lock(mixer_->Mutex());
    *volume = volume_;
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(DWORD* status)
{
    if (status == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard lock(mixer_->Mutex());
    *status = playing_ ? (DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2,
                          DWORD* bytes2, DWORD flags)
{
    if (audio1 == nullptr || bytes1 == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard lock(mixer_->Mutex());
    const DWORD size = static_cast<DWORD>(data_.size());
    // The flags replace the given offset and size before validation, so the range checks apply to
    // the substituted values.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
        offset = WriteCursorLocked();
    }
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
        bytes = size;
    }
    if (offset >= size || bytes == 0 || bytes > size) {
        return DSERR_INVALIDPARAM;
    }
    // Example: size 1000, offset 900, bytes 300 gives a first piece of 100 bytes at 900 and a
    // second piece of 200 bytes from 0.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = bytes - first;
    if (second != 0 && (audio2 == nullptr || bytes2 == nullptr)) {
        return DSERR_INVALIDPARAM;
    }
    LockedRegion region;
    region.offset1 = offset;
    region.piece1.assign(data_.begin() + offset, data_.begin() + offset + first);
    region.piece2.assign(data_.begin(), data_.begin() + second);
    // The returned pointers are the pieces' heap storage, which stays in place when locks_ grows
    // and moves its regions.
    locks_.push_back(std::move(region));
    LockedRegion& stored = locks_.back();
    *audio1 = stored.piece1.data();
    *bytes1 = first;
    if (audio2 != nullptr) {
        *audio2 = second != 0 ? stored.piece2.data() : nullptr;
    }
    if (bytes2 != nullptr) {
        *bytes2 = second;
    }
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2)
{
    std::lock_guard lock(mixer_->Mutex());
    // Byte counts are clamped to the piece sizes, so a caller reporting more than it locked writes
    // back only the locked bytes.
    const auto found = std::find_if(locks_.begin(), locks_.end(), [audio1](const LockedRegion& region) {
        return region.piece1.data() == audio1;
    });
    if (audio1 == nullptr || found == locks_.end()) {
        return DSERR_INVALIDPARAM;
    }
    const std::size_t first = std::min<std::size_t>(bytes1, found->piece1.size());
    std::memcpy(data_.data() + found->offset1, found->piece1.data(), first);
    // The second piece is written back only when its pointer matches this region's.
    if (audio2 != nullptr && audio2 == found->piece2.data()) {
        const std::size_t second = std::min<std::size_t>(bytes2, found->piece2.size());
        std::memcpy(data_.data(), found->piece2.data(), second);
    }
    locks_.erase(found);
    return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD /*priority*/, DWORD flags)
{
    if (reserved != 0) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard lock(mixer_->Mutex());
    // A buffer with no whole frame never starts playing. Play resumes from position_ rather than
    // rewinding.
    playing_ = frameCount_ != 0;
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position)
{
    std::lock_guard lock(mixer_->Mutex());
    if (position >= data_.size()) {
        return DSERR_INVALIDPARAM;
    }
    // Rounds down to a whole frame and clears the fraction; byte 7 with 4-byte blocks becomes
    // frame 1.0.
    position_ = static_cast<std::uint64_t>(position / format_.nBlockAlign) << 32;
    return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume)
{
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) {
        return DSERR_INVALIDPARAM;
    }
    // The gain is computed before taking the lock, which keeps std::pow out of the mixer's
    // critical section.
    const float gain = GainFromAttenuation(volume);
    std::lock_guard lock(mixer_->Mutex());
    volume_ = volume;
    gain_ = gain;
    return DS_OK;
}

HRESULT SoundBuffer::Stop()
{
    std::lock_guard lock(mixer_->Mutex());
    playing_ = false;
    return DS_OK;
}

float SoundBuffer::SampleAt(std::uint32_t frame, std::uint32_t channel) const
{
    const std::size_t at = std::size_t{frame} * format_.nBlockAlign;
    if (format_.wBitsPerSample == 8) {
        // 8-bit samples are unsigned and centred on 128, mapped to [-1, 1).
        return (static_cast<float>(data_[at + channel]) - 128.0f) * (1.0f / 128.0f);
    }
    const std::size_t byte = at + std::size_t{channel} * 2;
    // 16-bit samples are little-endian signed.
    const auto value = static_cast<std::int16_t>(data_[byte] | (data_[byte + 1] << 8));
    return static_cast<float>(value) * (1.0f / 32768.0f);
}

template <class Fetch>
void SoundBuffer::MixFrames(float* stereo, std::size_t frames, std::uint64_t step, Fetch fetch)
{
    const std::uint64_t end = std::uint64_t{frameCount_} << 32;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<std::uint32_t>(position_ >> 32);
        std::uint32_t next = frame + 1;
        // At the last frame, the interpolation partner is frame 0 when looping. Otherwise it is
        // the frame itself, so a one-shot holds its last sample instead of reading past the end.
        if (next >= frameCount_) {
            next = looping_ ? 0 : frame;
        }
        const float fraction = static_cast<float>(position_ & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        float left0, right0, left1, right1;
        fetch(frame, left0, right0);
        fetch(next, left1, right1);
        stereo[2 * i] += (left0 + (left1 - left0) * fraction) * gain_;
        stereo[2 * i + 1] += (right0 + (right1 - right0) * fraction) * gain_;
        position_ += step;
        if (position_ >= end) {
            if (!looping_) {
                // A single play ends at the last frame and rewinds, as the device does.
                playing_ = false;
                position_ = 0;
                return;
            }
            // Looping keeps the overshoot: 100.3 frames on a 100-frame buffer continues at 0.3.
            position_ %= end;
        }
    }
}

void SoundBuffer::MixInto(float* stereo, std::size_t frames, std::uint32_t outputRate)
{
    if (!playing_ || frameCount_ == 0) {
        return;
    }
    // Example: 22050 Hz mixed at 48000 Hz gives step = 22050·2^32/48000, about 0.459 buffer frames
    // per output frame.
    const std::uint64_t step = (std::uint64_t{format_.nSamplesPerSec} << 32) / outputRate;
    const std::uint8_t* bytes = data_.data();
    const std::uint32_t blockAlign = format_.nBlockAlign;
    // 16-bit stereo and mono take direct fetches; other layouts go through SampleAt and a
    // fold-down table.
    if (format_.wBitsPerSample == 16 && format_.nChannels == 2) {
        MixFrames(stereo, frames, step, [bytes, blockAlign](std::uint32_t frame, float& left, float& right) {
            const std::uint8_t* at = bytes + std::size_t{frame} * blockAlign;
            left = static_cast<float>(static_cast<std::int16_t>(at[0] | (at[1] << 8))) * (1.0f / 32768.0f);
            right = static_cast<float>(static_cast<std::int16_t>(at[2] | (at[3] << 8))) * (1.0f / 32768.0f);
        });
    } else if (format_.wBitsPerSample == 16 && format_.nChannels == 1) {
        MixFrames(stereo, frames, step, [bytes](std::uint32_t frame, float& left, float& right) {
            const std::uint8_t* at = bytes + std::size_t{frame} * 2;
            left = right = static_cast<float>(static_cast<std::int16_t>(at[0] | (at[1] << 8))) * (1.0f / 32768.0f);
        });
    } else {
        // Other layouts: mono to both sides, more channels folded down to stereo.
        const std::uint32_t channels = format_.nChannels;
        // The table for this channel count supplies per-channel left and right weights.
        const StereoFoldDown& fold = StereoFoldDown::For(channels);
        MixFrames(stereo, frames, step, [this, channels, &fold](std::uint32_t frame, float& left, float& right) {
            left = right = 0.0f;
            for (std::uint32_t c = 0; c < channels; ++c) {
                const float sample = SampleAt(frame, c);
                left += fold.left[c] * sample;
                right += fold.right[c] * sample;
            }
        });
    }
}

}  // namespace Host
