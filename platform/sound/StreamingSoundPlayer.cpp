#include "platform/sound/StreamingSoundPlayer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "core/files/PackageFileSystem.h"
#include "platform/sound/LoopFile.h"
#include "platform/sound/PoolAllocator.h"
#include "platform/sound/FadeState.h"
#include "platform/sound/Volume.h"

namespace GX4 {

std::shared_ptr<StreamingSoundPlayer::Core> StreamingSoundPlayer::CreateCore()
{
    return std::allocate_shared<Core>(PoolAllocator<Core>());
}

std::optional<std::uint32_t> StreamingSoundPlayer::Core::FillNextBlock()
{
    IDirectSoundBuffer8* ring = buffer->Get();
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    if (FAILED(ring->Lock(nextBlock, blockBytes, &first, &firstBytes, &second, &secondBytes, 0))) {
        return std::nullopt;
    }
    std::uint32_t decoded = 0;
    if (ended || !decode) {
        std::memset(first, 0, firstBytes);
        if (second != nullptr) {
            std::memset(second, 0, secondBytes);
        }
    } else {
        decoded += decode(stream.stream, static_cast<std::uint8_t*>(first), firstBytes);
        if (second != nullptr) {
            decoded += decode(stream.stream, static_cast<std::uint8_t*>(second), secondBytes);
        }
    }
    ring->Unlock(first, firstBytes, second, secondBytes);
    return decoded;
}

void StreamingSoundPlayer::Core::AdvanceAfterFill(std::uint32_t decoded)
{
    if (!ended && decoded < blockBytes) {
        // The stream ends in this block; the decoder filled the rest of it with silence.
        ended = true;
        endAt = nextAt + decoded;
    }
    lastBlock = nextBlock;
    nextBlock = Wrap(std::uint64_t{nextBlock} + blockBytes);
    nextAt += blockBytes;
}

std::uint64_t StreamingSoundPlayer::Core::FollowCursors()
{
    DWORD play = 0;
    DWORD write = 0;
    buffer->Get()->GetCurrentPosition(&play, &write);
    playedAt += Wrap(std::uint64_t{play} + ringBytes - playCursor);
    playCursor = play;
    return playedAt + Wrap(std::uint64_t{write} + ringBytes - play);
}

void StreamingSoundPlayer::Core::FillAhead(std::uint64_t writeAt)
{
    // The mixer has committed everything up to the write cursor; any block after it that ends
    // before the play cursor's next lap may be written. Filling them all keeps up to three blocks
    // ahead, so a block that plays for less than the worker's period does not run dry.
    while (nextAt >= writeAt && nextAt + blockBytes <= playedAt + ringBytes) {
        const std::optional<std::uint32_t> decoded = FillNextBlock();
        if (!decoded) {
            break;
        }
        AdvanceAfterFill(*decoded);
    }
}

void StreamingSoundPlayer::Core::Silence(std::uint64_t from, std::uint64_t to)
{
    if (to <= from) {
        return;
    }
    IDirectSoundBuffer8* ring = buffer->Get();
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    const auto bytes = static_cast<DWORD>(std::min<std::uint64_t>(to - from, ringBytes));
    if (FAILED(ring->Lock(Wrap(from), bytes, &first, &firstBytes, &second, &secondBytes, 0))) {
        return;
    }
    std::memset(first, 0, firstBytes);
    if (second != nullptr) {
        std::memset(second, 0, secondBytes);
    }
    ring->Unlock(first, firstBytes, second, secondBytes);
}

void StreamingSoundPlayer::Core::Refill()
{
    const std::uint64_t lookedAt = playedAt;
    const std::uint64_t writeAt = FollowCursors();
    // What has played is cleared, so a play cursor that outruns the fresh sound plays silence
    // rather than the sound from a lap before.
    Silence(lookedAt, std::min(playedAt, nextAt));
    if (started && !ended && writeAt > nextAt) {
        // An underrun: the mixer has taken silence past the end of the fresh sound. The stream
        // goes on right after what it has taken, so a late refill costs a gap and nothing more;
        // the ring is left playing, and its blocks no longer start at multiples of a block.
        nextAt = writeAt;
        nextBlock = Wrap(writeAt);
    }
    FillAhead(writeAt);
}

bool StreamingSoundPlayer::Core::Update()
{
    // Open replaces the ring under the lock while this runs on the sound worker.
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return false;
    }
    Refill();
    // A stream that ends stops once its last sample has played (the ring behind it holds
    // silence); a ring that was stopped while it ran dry stops for good.
    if (ended ? playedAt >= endAt : !started && playedAt >= nextAt) {
        buffer->Get()->Stop();
        started = false;
        return false;
    }
    return true;
}

void StreamingSoundPlayer::Core::Start()
{
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return;
    }
    // A ring stopped while it ran dry goes on from where its play cursor stands.
    started = true;
    Refill();
    buffer->Get()->Play(0, 0, DSBPLAY_LOOPING);
}

void StreamingSoundPlayer::Core::ResetRing()
{
    started = false;
    nextBlock = 0;
    lastBlock = 0;
    playCursor = 0;
    playedAt = 0;
    nextAt = 0;
    ended = false;
    endAt = 0;
}

void StreamingSoundPlayer::Core::FillFirstBlock()
{
    std::lock_guard guard(lock);
    // A refill of the previous stream's receiver, still running while Open replaced the ring,
    // may have filled the new ring already.
    if (!buffer || buffer->Get() == nullptr || nextAt != 0) {
        return;
    }
    if (const std::optional<std::uint32_t> decoded = FillNextBlock()) {
        AdvanceAfterFill(*decoded);
    }
}

void StreamingSoundPlayer::Core::SetPosition(std::uint32_t milliseconds)
{
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return;
    }
    ov_time_seek(&stream.stream, static_cast<double>(milliseconds) * 0.001);
    ended = false;
    const std::optional<std::uint32_t> decoded = FillNextBlock();
    // The freshly written block becomes the play position; positions count on from it.
    buffer->Get()->SetCurrentPosition(nextBlock);
    playCursor = nextBlock;
    playedAt = nextAt;
    AdvanceAfterFill(decoded.value_or(blockBytes));
    // The rest of the ring held the sound from before the jump.
    Silence(nextAt, playedAt + ringBytes);
}

void StreamingSoundPlayer::Core::ApplyVolume()
{
    std::lock_guard guard(lock);
    if (buffer && buffer->Get() != nullptr) {
        buffer->Get()->SetVolume(VolumeToAttenuation(volume, master));
    }
}

void StreamingSoundPlayer::Core::StopRing()
{
    std::lock_guard guard(lock);
    started = false;
    if (buffer && buffer->Get() != nullptr) {
        buffer->Get()->Stop();
    }
}

bool StreamingSoundPlayer::Core::HasRing()
{
    std::lock_guard guard(lock);
    return buffer && buffer->Get() != nullptr;
}

StreamingSoundPlayer::StreamingSoundPlayer() : core_(CreateCore())
{
}

StreamingSoundPlayer::~StreamingSoundPlayer()
{
    fadeConnection_.disconnect();
    playConnection_.disconnect();
}

float StreamingSoundPlayer::GetVolume()
{
    return core_->volume * core_->master;
}

void StreamingSoundPlayer::SetVolume(float volume)
{
    core_->volume = ClampVolume(volume);
    core_->ApplyVolume();
}

void StreamingSoundPlayer::SetMasterVolume(float volume)
{
    core_->master = ClampVolume(volume);
    core_->ApplyVolume();
}

bool StreamingSoundPlayer::Open(const std::shared_ptr<ISound>& sound, const char* path, bool loop)
{
    sound_ = sound;
    // A re-open starts from a clean ring: the old refill and fade receivers go and the offsets
    // restart.
    playConnection_.disconnect();
    fadeConnection_.disconnect();
    core_->StopRing();
    {
        std::lock_guard guard(core_->lock);
        core_->ResetRing();
        if (!core_->stream.Open(path, GetPackageFileSystem()) || core_->stream.info == nullptr) {
            return false;
        }
        const vorbis_info& info = *core_->stream.info;
        const std::uint64_t blockBytes =
            BlockBytesFor(static_cast<std::uint32_t>(info.channels), static_cast<std::uint32_t>(info.rate));
        if (blockBytes * kBlocksPerRing > DSBSIZE_MAX) {
            core_->buffer.reset();
            return false;
        }
        core_->blockBytes = static_cast<std::uint32_t>(blockBytes);
        core_->ringBytes = kBlocksPerRing * core_->blockBytes;
        core_->buffer = sound_ ? sound_->CreateSoundBufferRaw(core_->ringBytes, static_cast<std::uint32_t>(info.rate),
                                                              static_cast<std::uint32_t>(info.channels))
                               : SoundBufferRef{};
        if (!core_->buffer || core_->buffer->Get() == nullptr) {
            core_->buffer.reset();
            return false;
        }
        if (loop) {
            double loopStart = 0.0;
            double loopEnd = std::numeric_limits<double>::max();
            std::uint64_t startSamples = 0;
            std::uint64_t endSamples = 0;
            if (ReadLoopFile(path, startSamples, endSamples) && startSamples != 0 && endSamples != 0) {
                loopStart = static_cast<double>(startSamples) / static_cast<double>(info.rate);
                loopEnd = static_cast<double>(endSamples) / static_cast<double>(info.rate);
            }
            core_->decode = [loopStart, loopEnd](OggVorbis_File& stream, std::uint8_t* destination,
                                                 std::uint32_t size) {
                return ReadOggLooped(stream, destination, size, loopStart, loopEnd);
            };
        } else {
            core_->decode = &ReadOgg;
        }
    }
    core_->FillFirstBlock();
    core_->ApplyVolume();
    return true;
}

void StreamingSoundPlayer::Play()
{
    if (!sound_) {
        return;
    }
    core_->Start();
    if (!playConnection_.connected()) {
        const std::shared_ptr<Core> core = core_;
        playConnection_ = sound_->GetSignal().connect_extended([core](const boost::signals2::connection& self) {
            if (!core->Update()) {
                self.disconnect();
            }
        });
    }
}

void StreamingSoundPlayer::Stop()
{
    core_->StopRing();
    playConnection_.disconnect();
}

void StreamingSoundPlayer::SetPos(std::uint32_t milliseconds)
{
    core_->SetPosition(milliseconds);
}

void StreamingSoundPlayer::Fade(float targetVolume, std::uint32_t duration, float exponent)
{
    fadeConnection_.disconnect();
    if (duration == 0) {
        SetVolume(targetVolume);
        return;
    }
    if (!sound_ || !core_->HasRing()) {
        return;
    }
    const FadeState fade = FadeState::Begin(core_->volume, targetVolume, duration, exponent);
    const std::shared_ptr<Core> core = core_;
    fadeConnection_ = sound_->GetSignal().connect_extended([core, fade](const boost::signals2::connection& self) {
        bool finished = false;
        core->volume = fade.VolumeAt(FadeClockMicroseconds(), finished);
        if (finished) {
            self.disconnect();
        }
        core->ApplyVolume();
    });
}

void StreamingSoundPlayer::FadeBackground(std::uint32_t duration, float exponent)
{
    fadeConnection_.disconnect();
    if (duration == 0) {
        SetVolume(0.0f);
        return;
    }
    if (!sound_ || !core_->HasRing()) {
        return;
    }
    const FadeState fade = FadeState::Begin(core_->volume, 0.0f, duration, exponent);
    const std::shared_ptr<Core> core = core_;
    fadeConnection_ = sound_->GetSignal().connect_extended([core, fade](const boost::signals2::connection& self) {
        bool finished = false;
        core->volume = fade.VolumeAt(FadeClockMicroseconds(), finished);
        if (finished) {
            core->StopRing();
            self.disconnect();
        }
        core->ApplyVolume();
    });
}

}  // namespace GX4
