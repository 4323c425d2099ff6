#include "platform/sound/StreamingSoundPlayer.h"

#include <cstring>
#include <limits>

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

// The filled region of the ring runs from the last block to the next one, wrapping.
bool StreamingSoundPlayer::Core::InFilledRegion(std::uint32_t cursor) const
{
    const std::uint32_t limit = lastBlock < nextBlock ? nextBlock : nextBlock + ringBytes;
    return lastBlock <= cursor && cursor < limit;
}

std::uint32_t StreamingSoundPlayer::Core::FillNextBlock()
{
    IDirectSoundBuffer8* ring = buffer->Get();
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    if (FAILED(ring->Lock(nextBlock, blockBytes, &first, &firstBytes, &second, &secondBytes, 0))) {
        return 0;
    }
    std::uint32_t decoded = 0;
    if (decode) {
        decoded += decode(stream.stream, static_cast<std::uint8_t*>(first), firstBytes);
        if (second != nullptr) {
            decoded += decode(stream.stream, static_cast<std::uint8_t*>(second), secondBytes);
        }
    }
    ring->Unlock(first, firstBytes, second, secondBytes);
    return decoded;
}

bool StreamingSoundPlayer::Core::Update()
{
    // Open replaces the ring under the lock while this runs on the sound worker.
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return false;
    }
    IDirectSoundBuffer8* ring = buffer->Get();
    DWORD playCursor = 0;
    DWORD writeCursor = 0;
    ring->GetCurrentPosition(&playCursor, &writeCursor);

    if (InFilledRegion(writeCursor)) {
        const std::uint32_t decoded = FillNextBlock();
        if (!ended && decoded < blockBytes) {
            // The stream ends in this block (or, with nothing decoded, where the last one ended).
            ended = true;
            endOffset = Wrap(nextBlock + decoded);
        }
        if (decoded != 0) {
            lastBlock = nextBlock;
            nextBlock = Wrap(nextBlock + blockBytes);
        }
    }

    bool stop;
    if (ended) {
        // Play on to the stream's last sample; the ring behind it holds silence for at least
        // a block, so the stop comes within a worker pass of the end.
        stop = Wrap(playCursor + ringBytes - endOffset) < 2 * blockBytes;
    } else {
        stop = InFilledRegion(playCursor);
    }
    if (stop) {
        ring->Stop();
        return false;
    }
    return true;
}

void StreamingSoundPlayer::Core::SetPosition(std::uint32_t milliseconds)
{
    std::lock_guard guard(lock);
    if (!buffer || buffer->Get() == nullptr) {
        return;
    }
    ov_time_seek(&stream.stream, static_cast<double>(milliseconds) * 0.001);
    const std::uint32_t decoded = FillNextBlock();
    ended = decoded < blockBytes;
    endOffset = Wrap(nextBlock + decoded);
    lastBlock = nextBlock;
    buffer->Get()->SetCurrentPosition(lastBlock);
    nextBlock = Wrap(nextBlock + blockBytes);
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
        core_->nextBlock = 0;
        core_->lastBlock = 0;
        core_->ended = false;
        core_->endOffset = 0;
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
    core_->Update();
    core_->ApplyVolume();
    return true;
}

void StreamingSoundPlayer::Play()
{
    if (!sound_) {
        return;
    }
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
