#include "platform/sound/StreamingSoundPlayer.h"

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

void StreamingSoundPlayer::Core::FollowCursors(DWORD& play, DWORD& write)
{
    buffer->Get()->GetCurrentPosition(&play, &write);
    playedAt += Wrap(std::uint64_t{play} + ringBytes - playCursor);
    playCursor = play;
}

void StreamingSoundPlayer::Core::FillAhead(DWORD play, DWORD write)
{
    const std::uint64_t writeAt = playedAt + Wrap(std::uint64_t{write} + ringBytes - play);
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

bool StreamingSoundPlayer::Core::Update()
{
    // Open replaces the ring under the lock while this runs on the sound worker.
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return false;
    }
    DWORD play = 0;
    DWORD write = 0;
    FollowCursors(play, write);
    FillAhead(play, write);
    // A stream that ends stops once its last sample has played (the ring behind it holds
    // silence); any other stops when the play cursor has run out of fresh sound.
    const bool stop = ended ? playedAt >= endAt : playedAt >= nextAt;
    if (stop) {
        buffer->Get()->Stop();
        return false;
    }
    return true;
}

void StreamingSoundPlayer::Core::PrepareToPlay()
{
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return;
    }
    DWORD play = 0;
    DWORD write = 0;
    FollowCursors(play, write);
    if (!ended && playedAt >= nextAt) {
        // Stopped by an underrun: go on from the block the sound ran out at.
        buffer->Get()->SetCurrentPosition(nextBlock);
        play = write = playCursor = nextBlock;
        playedAt = nextAt;
    }
    FillAhead(play, write);
}

void StreamingSoundPlayer::Core::ResetRing()
{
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
        core_->blockBytes = BlockBytesFor(static_cast<std::uint32_t>(info.channels));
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
    core_->PrepareToPlay();
    {
        std::lock_guard guard(core_->lock);
        if (core_->buffer && core_->buffer->Get() != nullptr) {
            core_->buffer->Get()->Play(0, 0, DSBPLAY_LOOPING);
        }
    }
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
