#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/gxwa/OggEncoder.h"

namespace GX4 {
class ISound;
class PackageFileSystem;
class StreamingSoundPlayer;
}

namespace SoundTest {

// A sound object on SDL's dummy audio driver (nothing heard, nothing rendered to a file),
// initialised; its initialisation failing fails the calling test.
std::shared_ptr<GX4::ISound> SilentSound();

// Everything an opened (and not playing) streaming player writes into its ring, block by block,
// moving the ring's cursor by hand until the stream has ended: the bytes a listener would hear.
std::vector<std::uint8_t> DrainRing(GX4::StreamingSoundPlayer& player);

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
