/*
 * Test helpers for the sound code, in three groups that the tests combine. Inputs are Ogg files
 * from sox and oggenc or from EncodeOgg, a loop file's bytes, and a temporary folder to hold them.
 * Drivers are a sound object on SDL's dummy driver, a HandMixedSound that runs the real mixer and
 * fires the signal only when Pass is called, and DrainRing, which steps a streaming player's ring
 * by hand. Measures come from Capture, which keeps a 16-bit stereo WAV's left channel as floats
 * and finds threshold crossings, RMS and zero-crossing frequency.
 */
#include "tests/platform/sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "core/files/LittleEndian.h"
#include "host/dsound/SoundDevice.h"
#include "host/dsound/SoundMixer.h"
#include "platform/sound/Ogg.h"
#include "platform/sound/Sound.h"
#include "platform/sound/StreamingSoundPlayer.h"
#include "tools/gxwa/OggEncoder.h"

namespace SoundTest {

std::shared_ptr<GX4::ISound> SilentSound()
{
    // Both variables are set before CreateSound so the object made below sees them; the dummy
    // driver lets Initialize succeed without audio hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VIREO_SOUND_WAV");
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    // EXPECT rather than ASSERT: gtest's fatal assertions only compile in functions returning
    // void, so a failed Initialize marks the test failed and the object is still returned.
    EXPECT_TRUE(sound->Initialize(nullptr));
    return sound;
}

std::vector<std::uint8_t> DrainRing(GX4::StreamingSoundPlayer& player, std::uint32_t stepBytes)
{
    const auto& core = player.GetCore();
    std::vector<std::uint8_t> heard;
    if (!core->buffer)
        return heard;
    IDirectSoundBuffer8* ring = core->buffer->Get();
    WAVEFORMATEX format{};
    ring->GetFormat(&format);
    // A zero block alignment counts as one byte, so the rounding below never takes a remainder by
    // zero.
    const std::uint32_t frameBytes = format.nBlockAlign == 0 ? 1 : format.nBlockAlign;
    if (stepBytes == 0)
        stepBytes = core->blockBytes / 4;
    // Rounded down to whole frames, never below one frame: with 4-byte frames a step of 8192 stays
    // 8192, 6 becomes 4 and 3 becomes 4.
    stepBytes = std::max(frameBytes, stepBytes - stepBytes % frameBytes);
    DWORD cursor = 0;
    ring->GetCurrentPosition(&cursor, nullptr);
    // playedAt is read before any Update so that endAt can be turned into an offset into heard at
    // the end.
    const std::uint64_t start = core->playedAt;
    for (int pass = 0; pass < 1000000; ++pass) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        // A step that runs past the ring's end comes back in two parts, the second from the ring's
        // start; both are appended in order. A failed lock takes nothing, but the cursor still
        // moves.
        if (SUCCEEDED(ring->Lock(cursor, stepBytes, &first, &firstBytes, &second, &secondBytes, 0))) {
            heard.insert(heard.end(), static_cast<const std::uint8_t*>(first),
                         static_cast<const std::uint8_t*>(first) + firstBytes);
            if (second != nullptr)
                heard.insert(heard.end(), static_cast<const std::uint8_t*>(second),
                             static_cast<const std::uint8_t*>(second) + secondBytes);
            ring->Unlock(first, firstBytes, second, secondBytes);
        }
        // Moving the play cursor past the bytes just read lets the Update that follows treat them
        // as played and refill them.
        cursor = (cursor + stepBytes) % core->ringBytes;
        ring->SetCurrentPosition(cursor);
        // Update returning false is the step that stopped the ring; the loop ends there.
        if (!core->Update())
            break;
    }
    // The step that stopped the ring passed over the silence after the last sample.
    if (core->ended && core->endAt >= start && core->endAt - start < heard.size())
        heard.resize(core->endAt - start);
    return heard;
}

std::string ToolOgg(const std::string& folder, const std::string& name, int channels, long rate,
                    const std::string& effects)
{
    const std::string wave = folder + "/" + name + ".wav";
    const std::string ogg = folder + "/" + name + ".ogg";
    // The rate is given to the generator too, so that lengths in samples ("49102s") count at it.
    const std::string command = "sox -r " + std::to_string(rate) + " -n -r " + std::to_string(rate) + " -c " +
                                std::to_string(channels) +
                                " -b 16 -e signed '" + wave + "' " + effects + " && oggenc -Q -q 2 -o '" + ogg +
                                "' '" + wave + "' 2> /dev/null";
    // The command runs in a shell: the && makes a sox failure skip oggenc, and either failing
    // gives a nonzero status. oggenc's error output is discarded.
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "could not make " << name << ".ogg with sox and oggenc: " << command;
        // ADD_FAILURE does not end the test; the empty path lets the caller ASSERT on it.
        return {};
    }
    return ogg;
}

// 480 frames at 48000 Hz are 10 ms, the chunk size Pass mixes in.
HandMixedSound::HandMixedSound() : mixer_(std::make_shared<Host::SoundMixer>(kOutputRate, kChunkFrames))
{
    // The device is given the mixer; the raw pointer's reference is given up in the destructor.
    device_ = new Host::SoundDevice(mixer_, nullptr);
}

HandMixedSound::~HandMixedSound()
{
    device_->Release();
}

GX4::SoundBufferRef HandMixedSound::CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate,
                                                        std::uint32_t channels)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = 16;
    // Two bytes per channel in a frame: stereo at 44100 Hz gives a 4-byte block and 176400 bytes a
    // second.
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* created = nullptr;
    if (FAILED(device_->CreateSoundBuffer(&desc, &created, nullptr)))
        return {};
    IDirectSoundBuffer8* buffer = nullptr;
    const HRESULT queried = created->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer));
    // The base interface is released whether or not the query succeeded, leaving only the
    // IDirectSoundBuffer8 reference for the holder.
    created->Release();
    if (FAILED(queried))
        return {};
    return std::make_shared<GX4::SoundBufferHolder>(device_, buffer);
}

void HandMixedSound::Pass(int milliseconds, bool fire)
{
    // The mixer writes interleaved stereo, so the chunk holds two samples per frame; only the left
    // (even-index) ones are kept.
    std::vector<std::int16_t> chunk(2 * kChunkFrames);
    // Whole chunks only, rounding down: 30 ms gives 30 × 48000 / 1000 / 480 = 3 chunks, while 25
    // ms gives 2, so only 20 ms is mixed.
    const int chunks = milliseconds * static_cast<int>(kOutputRate) / 1000 / static_cast<int>(kChunkFrames);
    for (int i = 0; i < chunks; ++i) {
        mixer_->Mix(chunk.data(), kChunkFrames);
        for (std::uint32_t f = 0; f < kChunkFrames; ++f)
            heard_.push_back(static_cast<float>(chunk[2 * f]) / 32768.0f);
    }
    // The signal fires once, after all the mixing; with fire = false no receiver runs for the
    // whole pass.
    if (fire)
        signal_();
}

std::vector<std::uint8_t> DecodeWholeOgg(const std::string& path, GX4::PackageFileSystem* packageFileSystem)
{
    GX4::Ogg stream;
    std::vector<std::uint8_t> pcm;
    // A file that cannot be opened or reports no channels gives an empty result.
    if (!stream.Open(path.c_str(), packageFileSystem) || stream.info == nullptr || stream.info->channels <= 0)
        return pcm;
    // Whole frames a piece, as the program's readers ask for them.
    const std::uint32_t pieceBytes = 4096u * 2u * static_cast<std::uint32_t>(stream.info->channels);
    // 4096 frames of 16-bit samples: 16384 bytes for stereo.
    std::vector<std::uint8_t> piece(pieceBytes);
    for (;;) {
        const std::uint32_t got = GX4::ReadOgg(stream.stream, piece.data(), pieceBytes);
        pcm.insert(pcm.end(), piece.begin(), piece.begin() + got);
        // A short read marks the end; when the stream ends exactly on a piece boundary, one more
        // read returns 0 bytes and stops the loop.
        if (got < pieceBytes)
            break;
    }
    return pcm;
}

double SegmentFrequency(int segment)
{
    return 200.0 + 100.0 * segment;
}

std::vector<std::uint8_t> EncodeSegmentedTone(int channels, long rate, double seconds)
{
    // Truncated: 1.5 s at 44100 Hz gives 66150 frames.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // The phase runs on across segments so the tone has no clicks.
    std::vector<float> tone(frames);
    double phase = 0.0;
    for (std::size_t f = 0; f < frames; ++f) {
        // Ten segments a second: at 44100 Hz, frame 4410 starts segment 1 (300 Hz).
        const int segment = static_cast<int>(f * 10 / static_cast<std::size_t>(rate));
        phase += 2.0 * M_PI * SegmentFrequency(segment) / static_cast<double>(rate);
        tone[f] = static_cast<float>(0.5 * std::sin(phase));
    }
    // The channel argument is ignored, so every channel carries the same tone.
    return EncodeOgg(channels, rate, frames, [&tone](std::size_t frame, int) { return tone[frame]; });
}

std::vector<std::uint8_t> BuildLoopFile(std::uint32_t startSamples, std::uint32_t lengthSamples)
{
    // Layout of the 64 bytes: "cue " at 4 with start at 20, "adtl" at 28 with length at 44; every
    // other byte keeps the filler.
    std::vector<std::uint8_t> file(64, 0x11);
    std::memcpy(&file[4], "cue ", 4);
    GX4::StoreU32(&file[4 + 16], startSamples);
    std::memcpy(&file[28], "adtl", 4);
    GX4::StoreU32(&file[28 + 16], lengthSamples);
    return file;
}

TempFolder::TempFolder()
{
    std::random_device random;
    // Two draws from random_device make the name, so concurrent test runs are unlikely to share a
    // folder.
    root_ = std::filesystem::temp_directory_path() / ("vireo-sound-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(root_, ignored);
}

std::string TempFolder::Path(const std::string& name) const
{
    // Path("") yields the folder itself with a trailing separator, which the tests hand to ToolOgg
    // as a folder.
    return (root_ / name).string();
}

std::string TempFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    const std::string path = Path(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Capture Capture::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Capture capture;
    // A file shorter than a 44-byte header gives an empty capture with rate 0.
    if (file.size() < 44) {
        return capture;
    }
    // Bytes 24 to 27 of a canonical WAV header hold the sample rate; the samples are taken to
    // start at byte 44.
    capture.rate = GX4::LoadU32(&file[24]);
    // Four bytes a frame (two 16-bit channels); a trailing partial frame is dropped.
    const std::size_t frames = (file.size() - 44) / 4;
    capture.left.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t* at = &file[44 + f * 4];
        // Little-endian left sample, with the sign restored by the int16 cast: bytes 0x00 0x80
        // give -32768, which is -1.0.
        capture.left[f] = static_cast<float>(static_cast<std::int16_t>(at[0] | at[1] << 8)) / 32768.0f;
    }
    return capture;
}

std::size_t Capture::FirstAbove(float threshold, std::size_t from) const
{
    for (std::size_t f = from; f < left.size(); ++f) {
        if (std::fabs(left[f]) > threshold) {
            return f;
        }
    }
    return left.size();
}

std::size_t Capture::LastAbove(float threshold) const
{
    for (std::size_t f = left.size(); f > 0; --f) {
        if (std::fabs(left[f - 1]) > threshold) {
            // One past the index found, so that 0 can mean none: if only frame 0 is above, the
            // result is 1.
            return f;
        }
    }
    return 0;
}

double Capture::Rms(std::size_t from, std::size_t frames) const
{
    double sum = 0.0;
    std::size_t count = 0;
    // The window is cut at the capture's end and only frames inside it are counted; an empty
    // window gives 0.
    for (std::size_t f = from; f < from + frames && f < left.size(); ++f) {
        sum += double{left[f]} * left[f];
        ++count;
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

double Capture::Frequency(std::size_t from, std::size_t frames) const
{
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t f = from + 1; f < from + frames && f < left.size(); ++f) {
        // A rising crossing is a step from a negative sample to a non-negative one.
        if (left[f - 1] < 0.0f && left[f] >= 0.0f) {
            if (crossings == 0) {
                first = f;
            }
            last = f;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0.0;
    }
    // crossings - 1 whole periods lie between the first and last crossing: crossings at 100, 148
    // and 196 at 48000 Hz give 2 × 48000 / 96 = 1000 Hz. Fewer than two crossings give 0.
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

}  // namespace SoundTest
