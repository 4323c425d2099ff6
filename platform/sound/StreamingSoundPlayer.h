#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/signals2/connection.hpp>

#include "platform/sound/ISound.h"
#include "platform/sound/Ogg.h"

namespace GX4 {

// Plays an Ogg Vorbis stream through a ring of four blocks that the sound worker refills while it
// plays; loops over the whole stream or between the points of its ".sfl" loop file. The ring is
// sized by time, so that it holds many worker periods at any rate and channel count. When the
// worker comes too late and the ring runs dry, the ring plays silence (played sound is cleared
// behind the play cursor) and the worker's next pass goes on from where the sound ran out.
class StreamingSoundPlayer : public IVolume {
public:
    static constexpr std::uint32_t kBlocksPerRing = 4;
    // A block plays for 8192 frames at 44.1 kHz (about 186 ms, nearly six worker periods) at
    // every rate: 32 KiB of 16-bit stereo at 44.1 kHz, the sizes below.
    static constexpr std::uint32_t kBlockFrames = 8192;
    static constexpr std::uint32_t kBlockRate = 44100;
    static constexpr std::uint32_t kBlockBytes = 0x8000;
    static constexpr std::uint32_t kRingBytes = kBlocksPerRing * kBlockBytes;

    // A block of whole 16-bit sample frames (a block that ended inside a frame would be taken
    // for the stream's end), as many as play for a block's time at this rate.
    static constexpr std::uint64_t BlockBytesFor(std::uint32_t channels, std::uint32_t rate)
    {
        const std::uint64_t frameBytes = 2 * std::uint64_t{channels == 0 ? 1 : channels};
        const std::uint64_t frames = (std::uint64_t{rate} * kBlockFrames + kBlockRate - 1) / kBlockRate;
        return frameBytes * (frames == 0 ? 1 : frames);
    }

    // Everything the worker touches, shared between the player and its receivers. The sound
    // worker (refill and fade receivers) and the game thread (the player's calls) both reach it:
    // every member but the atomic volumes is read and written under `lock`.
    //
    // Positions named "...At" count bytes played through the ring since the stream was opened or
    // repositioned, so they never wrap; a ring offset is such a position modulo ringBytes.
    class Core {
    public:
        using Decode = std::function<std::uint32_t(OggVorbis_File&, std::uint8_t*, std::uint32_t)>;

        // The refill step: fills every block that lies between the write cursor and the play
        // cursor's next lap. After an underrun a playing ring goes on from where its sound ran out.
        // False once the ring has stopped: when the play cursor has passed the last sample of a
        // stream that does not loop, or has run dry in a ring that was stopped meanwhile.
        bool Update();
        void SetPosition(std::uint32_t milliseconds);
        // Play: the ring is filled as far as it may be (a ring stopped while it had run dry goes
        // on where its sound ran out), then it plays, looping.
        void Start();
        void ApplyVolume();
        void StopRing();
        bool HasRing();
        // Forgets what the ring held: the next fill starts at offset 0, where a new ring's cursors
        // stand. The caller holds the lock.
        void ResetRing();
        // Open's first fill: the stream's first block at offset 0.
        void FillFirstBlock();

        SoundBufferRef buffer;
        Ogg stream;
        std::mutex lock;
        std::uint32_t nextBlock = 0;
        std::uint32_t lastBlock = 0;
        // Sizes for the open stream's rate and frame size (see BlockBytesFor).
        std::uint32_t blockBytes = kBlockBytes;
        std::uint32_t ringBytes = kRingBytes;
        Decode decode;
        std::atomic<float> volume{1.0f};
        std::atomic<float> master{1.0f};
        // Where the play cursor stood at the last look, as a ring offset and as a position.
        std::uint32_t playCursor = 0;
        std::uint64_t playedAt = 0;
        // The position of the next block to fill: the ring holds fresh sound up to here.
        std::uint64_t nextAt = 0;
        // Set once the decoder has reached the stream's end: where its last sample ends. Blocks
        // filled after it hold silence.
        bool ended = false;
        std::uint64_t endAt = 0;
        // Play was asked for, and no Stop, end of stream or background fade has stopped the ring
        // since: an underrun then goes on playing.
        bool started = false;

    private:
        // Decodes one block at the next block offset into the ring (silence once the stream has
        // ended): the bytes decoded, or none when the ring could not be locked.
        std::optional<std::uint32_t> FillNextBlock();
        // Moves the next block on after a fill that decoded this much.
        void AdvanceAfterFill(std::uint32_t decoded);
        // Reads the cursors and moves playedAt on by how far the play cursor went since the last
        // look (taken as less than a lap): the position of the write cursor.
        std::uint64_t FollowCursors();
        // Fills every block the write position and the play cursor allow.
        void FillAhead(std::uint64_t writeAt);
        // Zeroes the ring at positions [from, to), at most a lap.
        void Silence(std::uint64_t from, std::uint64_t to);
        // Looks at the cursors, clears what was played since the last look and refills; after an
        // underrun of a started ring, the stream goes on right after the write cursor.
        void Refill();
        std::uint32_t Wrap(std::uint64_t offset) const { return static_cast<std::uint32_t>(offset % ringBytes); }
    };

    static std::shared_ptr<Core> CreateCore();

    StreamingSoundPlayer();
    virtual ~StreamingSoundPlayer();
    StreamingSoundPlayer(const StreamingSoundPlayer&) = delete;
    StreamingSoundPlayer& operator=(const StreamingSoundPlayer&) = delete;

    float GetVolume() override;
    void SetVolume(float volume) override;
    void SetMasterVolume(float volume) override;

    // Opens path through the process-wide package file system; false when it is not Ogg Vorbis
    // or no ring could be made.
    bool Open(const std::shared_ptr<ISound>& sound, const char* path, bool loop);
    void Play();
    void Stop();
    void SetPos(std::uint32_t milliseconds);
    void Fade(float targetVolume, std::uint32_t duration, float exponent);
    // Fades to silence, then stops the ring.
    void FadeBackground(std::uint32_t duration, float exponent);

    const std::shared_ptr<Core>& GetCore() const { return core_; }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<ISound> sound_;
    boost::signals2::connection playConnection_;
    boost::signals2::connection fadeConnection_;
};

}  // namespace GX4
