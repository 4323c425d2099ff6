#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/ISound.h"
#include "tools/gxwa/OggEncoder.h"

namespace Host {
class SoundMixer;
}

namespace GX4 {
class ISound;
class PackageFileSystem;
class StreamingSoundPlayer;
}

namespace SoundTest {

// A sound object on SDL's dummy audio driver (nothing heard, nothing rendered to a file),
// initialised; its initialisation failing fails the calling test.
std::shared_ptr<GX4::ISound> SilentSound();

// Everything an opened (and not playing) streaming player writes into its ring up to the
// stream's end: the ring's cursor is moved by hand, stepBytes (whole frames) at a time, taking the
// bytes it passes over, with the refill step run after each move, until the step stops the ring.
// The bytes a listener would hear.
std::vector<std::uint8_t> DrainRing(GX4::StreamingSoundPlayer& player, std::uint32_t stepBytes = 0);

// An Ogg Vorbis file made by sox and oggenc in folder: `sox -n -r RATE -c CHANNELS -b 16` with the
// given effects (for example "synth 1.5 sine 300:1500 vol 0.1", a linear sweep), then
// `oggenc -q 2`. The path, or
// "" when a tool failed (the failure is reported).
std::string ToolOgg(const std::string& folder, const std::string& name, int channels, long rate,
                    const std::string& effects);

// A sound object whose device mixes only when the test asks: each Pass plays the given time
// through the real mixer (in the 10 ms chunks the rendering output takes, so the buffers' write
// cursors lead as they do there) and then fires the sound signal once, as the worker does after
// its sleep. What was heard is kept as left-channel floats at OutputRate.
class HandMixedSound final : public GX4::ISound, public std::enable_shared_from_this<HandMixedSound> {
public:
    static constexpr std::uint32_t kOutputRate = 48000;
    static constexpr std::uint32_t kChunkFrames = 480;

    HandMixedSound();
    ~HandMixedSound() override;

    std::shared_ptr<GX4::ISound> GetShared() override { return shared_from_this(); }
    bool Initialize(HWND) override { return true; }
    void Finalize() override {}
    GX4::SoundBufferRef CreateSoundBuffer(const char*, GX4::PackageFileSystem*) override { return {}; }
    GX4::SoundBufferRef CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate,
                                             std::uint32_t channels) override;
    GX4::SoundSignal& GetSignal() override { return signal_; }

    // fire = false: a worker that stalls through the pass.
    void Pass(int milliseconds, bool fire = true);
    const std::vector<float>& Heard() const { return heard_; }

private:
    std::shared_ptr<Host::SoundMixer> mixer_;
    IDirectSound8* device_ = nullptr;
    GX4::SoundSignal signal_;
    std::vector<float> heard_;
};

// The whole stream of an Ogg Vorbis file decoded at once by the program's reader (16-bit
// little-endian samples, channels in wave order): a loose file, or a member of the package file
// system given.
std::vector<std::uint8_t> DecodeWholeOgg(const std::string& path, GX4::PackageFileSystem* packageFileSystem = nullptr);

using Tools::EncodeOgg;

// A tone whose frequency names the 100 ms segment it plays in: 200 + 100 x segment Hz.
std::vector<std::uint8_t> EncodeSegmentedTone(int channels, long rate, double seconds);
double SegmentFrequency(int segment);

// A loop file as the scan reads it: "cue" followed 16 bytes later by start, "adtl" followed 16
// bytes later by length.
std::vector<std::uint8_t> BuildLoopFile(std::uint32_t startSamples, std::uint32_t lengthSamples);

// A folder of its own below the temporary directory, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string Path(const std::string& name) const;

private:
    std::filesystem::path root_;
};

// A 16-bit stereo WAV file as the rendering output writes it, as left-channel floats (-1..1).
struct Capture {
    std::uint32_t rate = 0;
    std::vector<float> left;

    static Capture Load(const std::string& path);
    std::size_t Frames() const { return left.size(); }
    // First frame whose magnitude exceeds threshold, or Frames() when none does.
    std::size_t FirstAbove(float threshold, std::size_t from = 0) const;
    // Last frame whose magnitude exceeds threshold plus one, or 0.
    std::size_t LastAbove(float threshold) const;
    double Rms(std::size_t from, std::size_t frames) const;
    // Frequency from rising zero crossings.
    double Frequency(std::size_t from, std::size_t frames) const;
    std::size_t FrameAt(std::size_t origin, double seconds) const
    {
        return origin + static_cast<std::size_t>(seconds * rate);
    }
};

}  // namespace SoundTest
