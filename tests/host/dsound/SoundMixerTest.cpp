/*
 * Tests the software sound mixer behind the DirectSound interface. Buffers are made on a
 * Host::SoundDevice that shares one Host::SoundMixer with the fixture, filled through Lock and
 * Unlock, and started with Play. The fixture then turns the mixer's Mix by hand: this produces
 * interleaved 16-bit stereo output at 48000 Hz and moves the buffers' play and write cursors. The
 * fixture tests check cursor movement, stop and looping, the volume curve, resampling and
 * clipping, wrapped region locks and refused formats. The last two tests go through
 * DirectSoundCreate8 instead, once with SDL's dummy audio driver and once with VIREO_SOUND_WAV
 * naming a WAV file that receives the mix.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/dsound/DirectSound.h"
#include "host/dsound/SoundBuffer.h"
#include "host/dsound/SoundDevice.h"
#include "host/dsound/SoundMixer.h"
#include "tools/gxwa/WaveFileBuilder.h"

namespace {

// Output rate of the hand-turned mixer; the cursor expectations convert through it, e.g. 4800
// output frames are 0.1 s, which is 2400 frames of a 24000 Hz source.
constexpr std::uint32_t kOutputRate = 48000;
// Chunk size given to the mixer, in output frames; the first test bounds how far the write cursor
// leads the play cursor by half of it at a half-rate source.
constexpr std::uint32_t kChunk = 480;

// Bits default to 16, the only sample size Fill writes correctly.
WAVEFORMATEX Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits = 16)
{
    return Tools::PcmFormat(channels, rate, bits);
}

// Makes a software buffer with volume control and global focus. A failed creation records a test
// failure without aborting, and the returned pointer then stays null.
IDirectSoundBuffer* CreateBuffer(IDirectSound8& device, const WAVEFORMATEX& format, DWORD bytes)
{
    DSBUFFERDESC desc;
    desc.dwSize = 36;
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device.CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    return buffer;
}

// unique_ptr calls this only for a non-null pointer, so a BufferPtr releases its buffer's
// reference when it leaves scope.
struct BufferRelease {
    void operator()(IDirectSoundBuffer* buffer) const { buffer->Release(); }
};
using BufferPtr = std::unique_ptr<IDirectSoundBuffer, BufferRelease>;

// A device with no output: the test turns the mixer by hand.
class SoundMixerTest : public ::testing::Test {
protected:
    // The device shares ownership of the mixer, and the fixture keeps its own pointer to call Mix;
    // with no output given, nothing advances unless a test mixes.
    SoundMixerTest()
        : mixer_(std::make_shared<Host::SoundMixer>(kOutputRate, kChunk)),
          device_(new Host::SoundDevice(mixer_, nullptr))
    {
    }
    // BufferPtrs declared in a test body are destroyed before the fixture, so their buffers are
    // released before the device.
    ~SoundMixerTest() override { device_->Release(); }

    BufferPtr Create(const WAVEFORMATEX& format, DWORD bytes) { return BufferPtr(CreateBuffer(*device_, format, bytes)); }

    // Fills a 16-bit buffer with sample(frame, channel).
    template <class Sample>
    void Fill(IDirectSoundBuffer* buffer, Sample sample)
    {
        void* audio = nullptr;
        DWORD bytes = 0;
        // Locking the whole buffer returns it as one region of its full size. With frames = bytes
        // / nBlockAlign, 48000 bytes of mono 16-bit audio (block 2) give 24000 frames, and channel
        // c of frame f goes at index f * nChannels + c.
        ASSERT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        WAVEFORMATEX format;
        buffer->GetFormat(&format);
        auto* samples = static_cast<std::int16_t*>(audio);
        const DWORD frames = bytes / format.nBlockAlign;
        for (DWORD f = 0; f < frames; ++f) {
            for (WORD c = 0; c < format.nChannels; ++c) {
                samples[f * format.nChannels + c] = sample(f, c);
            }
        }
        ASSERT_EQ(buffer->Unlock(audio, bytes, nullptr, 0), DS_OK);
    }

    // Asks the mixer for the given number of output frames, two interleaved samples each, which
    // also advances the cursors of playing buffers by the matching source span.
    std::vector<std::int16_t> Mix(std::size_t frames)
    {
        std::vector<std::int16_t> out(frames * 2);
        mixer_->Mix(out.data(), frames);
        return out;
    }

    std::shared_ptr<Host::SoundMixer> mixer_;
    IDirectSound8* device_;
};

TEST_F(SoundMixerTest, CursorsAdvanceWithOutputAndSinglePlayEndsRewound)
{
    BufferPtr buffer = Create(Pcm(1, 24000), 24000 * 2);  // one second
    Fill(buffer.get(), [](DWORD, WORD) { return std::int16_t{1000}; });
    // The cursors start at 1, so the checks prove that GetCurrentPosition wrote zeros for a buffer
    // that has never played.
    DWORD play = 1, write = 1;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);

    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    Mix(4800);  // 0.1 s of output is 2400 source frames
    buffer->GetCurrentPosition(&play, &write);
    // 2400 mono 16-bit frames are 4800 bytes.
    EXPECT_EQ(play, 2400u * 2);
    // The write cursor leads the play cursor, but by at most half a 480-frame output chunk at this
    // half rate (240 source frames) plus 2 frames of slack, 2 bytes each: 484 bytes.
    EXPECT_GT(write, play);
    EXPECT_LE(write - play, (kChunk / 2 + 2) * 2);

    // Another second of output covers the remaining 0.9 s of source, so the single play ends, its
    // status clears and its play cursor is back at 0.
    Mix(48000);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
}

TEST_F(SoundMixerTest, StopKeepsPositionAndLoopingWraps)
{
    // Stereo 16-bit at the output rate: one source frame per output frame, 4 bytes each, and 4800
    // frames long.
    BufferPtr buffer = Create(Pcm(2, 48000), 4800 * 4);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    Mix(1000);
    // Stopping after 1000 frames leaves play at 4000 bytes, and mixing while stopped must not move
    // it.
    buffer->Stop();
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 1000u * 4);
    Mix(1000);
    DWORD again = 0;
    buffer->GetCurrentPosition(&again, nullptr);
    EXPECT_EQ(again, play);

    // Playing again resumes at 4000 bytes; 4800 more frames are exactly one lap of the loop, so
    // the cursor wraps back to 4000.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    Mix(4800);
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 1000u * 4);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(SoundMixerTest, VolumeFollowsTheDecibelCurve)
{
    struct Case {
        LONG volume;
        double gain;
    };
    // Volume is in hundredths of a decibel, with gain = 10^(volume/2000): -600 gives 10^-0.3 ≈
    // 0.501187 and -6000 gives 0.001. -10000 gives silence rather than 10^-5.
    const Case cases[] = {{0, 1.0}, {-600, 0.501187}, {-1000, 0.316228}, {-2000, 0.1}, {-6000, 0.001}, {-10000, 0.0}};
    for (const Case& c : cases) {
        BufferPtr buffer = Create(Pcm(1, 48000), 48000 * 2);
        Fill(buffer.get(), [](DWORD, WORD) { return std::int16_t{16384}; });
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        LONG stored = 1;
        buffer->GetVolume(&stored);
        EXPECT_EQ(stored, c.volume);
        buffer->Play(0, 0, 0);
        const std::vector<std::int16_t> out = Mix(100);
        // A 16384 sample at full gain comes out as 16384/32768*32767 = 16383.5; that value times
        // the case's gain must be met within 1 at frame 50 of 100.
        EXPECT_NEAR(out[50], 16384.0 / 32768.0 * 32767.0 * c.gain, 1.0) << c.volume;
        buffer->Stop();
    }
    BufferPtr buffer = Create(Pcm(1, 48000), 100);
    // Volumes outside -10000..0 are refused.
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
}

TEST_F(SoundMixerTest, ResamplesToTheOutputRateAndClips)
{
    // 1 kHz at 22050 Hz still has 1000 rising zero crossings per output second.
    BufferPtr tone = Create(Pcm(1, 22050), 22050 * 2);
    Fill(tone.get(), [](DWORD f, WORD) {
        return static_cast<std::int16_t>(std::lrint(8000.0 * std::sin(2.0 * M_PI * 1000.0 * f / 22050.0 + 0.1)));
    });
    tone->Play(0, 0, DSBPLAY_LOOPING);
    const std::vector<std::int16_t> out = Mix(48000);
    int crossings = 0;
    // A rising crossing is a left-channel sample below zero followed by one at or above zero; only
    // the even, left-channel indices are read.
    for (std::size_t i = 1; i < 48000; ++i) {
        crossings += out[2 * (i - 1)] < 0 && out[2 * i] >= 0;
    }
    EXPECT_NEAR(crossings, 1000, 2);
    tone->Stop();

    // 4800 bytes of stereo 16-bit audio are 1200 frames, more than the 10 frames mixed.
    BufferPtr loud1 = Create(Pcm(2, 48000), 4800);
    BufferPtr loud2 = Create(Pcm(2, 48000), 4800);
    Fill(loud1.get(), [](DWORD, WORD c) { return std::int16_t(c == 0 ? 30000 : -30000); });
    Fill(loud2.get(), [](DWORD, WORD c) { return std::int16_t(c == 0 ? 30000 : -30000); });
    loud1->Play(0, 0, 0);
    loud2->Play(0, 0, 0);
    // Two buffers at +30000 left and -30000 right sum past the 16-bit range, so each channel must
    // saturate instead of wrapping; the negative side stops at -32767, not -32768.
    const std::vector<std::int16_t> clipped = Mix(10);
    EXPECT_EQ(clipped[0], 32767);
    EXPECT_EQ(clipped[1], -32767);
}

TEST_F(SoundMixerTest, RegionLockWrapsAndUnlockWritesBack)
{
    BufferPtr buffer = Create(Pcm(1, 48000), 1000);
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // 400 bytes at 800 in a 1000-byte buffer run past the end, so the lock splits into bytes
    // 800..999 and bytes 0..199.
    ASSERT_EQ(buffer->Lock(800, 400, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 200u);
    EXPECT_EQ(secondBytes, 200u);
    std::fill_n(static_cast<std::uint8_t*>(first), firstBytes, 0x10);
    std::fill_n(static_cast<std::uint8_t*>(second), secondBytes, 0x20);
    ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);

    void* whole = nullptr;
    DWORD wholeBytes = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &whole, &wholeBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(whole);
    // The wrapped part lands at the start, the first part at the end, and the never-written byte
    // 200 between them reads 0.
    EXPECT_EQ(bytes[0], 0x20);
    EXPECT_EQ(bytes[199], 0x20);
    EXPECT_EQ(bytes[200], 0x00);
    EXPECT_EQ(bytes[800], 0x10);
    EXPECT_EQ(bytes[999], 0x10);
    buffer->Unlock(whole, wholeBytes, nullptr, 0);

    // An offset equal to the buffer size is out of range, and Unlock refuses a pointer that Lock
    // never returned.
    EXPECT_EQ(buffer->Lock(1000, 4, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(reinterpret_cast<void*>(16), 4, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(SoundMixerTest, RefusesFormatsItCannotPlay)
{
    struct Case {
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    };
    WAVEFORMATEX badAlign = Pcm(2, 44100);
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX compressed = Pcm(1, 44100);
    compressed.wFormatTag = 2;
    // A 2-byte buffer is refused as a bad parameter. A format the mixer cannot read is refused as
    // a bad format: 24 bits, zero channels, zero rate, a block of 3 that does not match 2 channels
    // of 16 bits, or a non-PCM tag. 8-bit mono is accepted.
    const Case cases[] = {
        {Pcm(1, 44100), 2, DSERR_INVALIDPARAM},   {Pcm(1, 44100, 24), 300, DSERR_BADFORMAT},
        {Pcm(0, 44100), 300, DSERR_BADFORMAT},    {Pcm(1, 0), 300, DSERR_BADFORMAT},
        {badAlign, 300, DSERR_BADFORMAT},         {compressed, 300, DSERR_BADFORMAT},
        {Pcm(1, 44100, 8), 300, DS_OK},
    };
    for (const Case& c : cases) {
        DSBUFFERDESC desc;
        desc.dwSize = 36;
        desc.dwBufferBytes = c.bytes;
        desc.lpwfxFormat = &c.format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device_->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected);
        // Each accepted buffer also answers IDirectSoundBuffer8; the query adds a reference, which
        // is released separately.
        if (buffer != nullptr) {
            IDirectSoundBuffer8* buffer8 = nullptr;
            EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer8)), DS_OK);
            buffer8->Release();
            buffer->Release();
        }
    }
}

TEST(DirectSoundCreate8Test, DummyDriverAdvancesCursorsInRealTime)
{
    // Selects SDL's dummy driver, which consumes output in real time without a sound card, and
    // clears the WAV variable so the device mixes to no file.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VIREO_SOUND_WAV");
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    const WAVEFORMATEX format = Pcm(2, 44100);
    IDirectSoundBuffer* buffer = CreateBuffer(*device, format, 44100 * 4);
    ASSERT_NE(buffer, nullptr);
    device->Release();  // the buffer keeps the mixer; the output stops with the device
    buffer->Release();

    // A second device, made after the first is gone, must start its output again.
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    buffer = CreateBuffer(*device, format, 44100 * 4);
    ASSERT_NE(buffer, nullptr);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // 300 ms at 44100 Hz of stereo 16-bit audio is 52920 bytes; the check asks only for more than
    // 17640 bytes (0.1 s), leaving slack for start-up and scheduling.
    EXPECT_GT(play, 44100u * 4 / 10);
    buffer->Release();
    device->Release();
}

// A sound device gives the mix of what plays, so the file holds silence until Play, however long
// creating the device and the buffer took, then the whole sound once, then silence again.
TEST(DirectSoundCreate8Test, WaveModeRendersTheMixToAFile)
{
    // A random file name in the temporary folder keeps separate runs from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vireo-dsound-" + std::to_string(std::random_device{}()) + ".wav"))
                                 .string();
    setenv("VIREO_SOUND_WAV", path.c_str(), 1);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    // The variable is cleared as soon as the device exists, so later devices do not take the path.
    unsetenv("VIREO_SOUND_WAV");
    constexpr std::uint32_t kSoundFrames = 4800;  // 100 ms
    IDirectSoundBuffer* buffer = CreateBuffer(*device, Pcm(1, 48000), kSoundFrames * 2);
    ASSERT_NE(buffer, nullptr);
    void* audio = nullptr;
    DWORD bytes = 0;
    buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    std::fill_n(static_cast<std::int16_t*>(audio), bytes / 2, std::int16_t{12000});
    buffer->Unlock(audio, bytes, nullptr, 0);
    buffer->Play(0, 0, 0);
    // A single play stops once the output has mixed its last frame; the file then holds it all.
    DWORD status = DSBSTATUS_PLAYING;
    // Polls every 5 ms until the single play has ended; only after that are the device and the
    // buffer released and the file read.
    while ((status & DSBSTATUS_PLAYING) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    }
    device->Release();
    buffer->Release();

    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file must hold a 44-byte header and at least 4800 stereo 16-bit frames, 4 bytes each.
    ASSERT_GE(file.size(), 44u + 4 * kSoundFrames);
    EXPECT_EQ(std::string(file.data(), 4), "RIFF");
    // Reads the data size at offset 40 from its low three bytes only, which is enough while the
    // data stays under 16 MiB.
    const auto dataBytes = static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[40]) |
                                                      static_cast<std::uint8_t>(file[41]) << 8 |
                                                      static_cast<std::uint8_t>(file[42]) << 16);
    // The data must fill the rest of the file exactly.
    ASSERT_EQ(dataBytes + 44, file.size());
    const auto* samples = reinterpret_cast<const std::int16_t*>(file.data() + 44);
    const std::size_t frames = dataBytes / 4;
    // The output is stereo although the buffer is mono, so a frame counts as sounding if either
    // channel is non-zero.
    const auto sounding = [samples](std::size_t frame) {
        return samples[2 * frame] != 0 || samples[2 * frame + 1] != 0;
    };
    std::size_t first = 0;
    while (first < frames && !sounding(first)) {
        ++first;
    }
    ASSERT_LT(first, frames) << "no sound in " << frames << " frames";
    ASSERT_LE(first + kSoundFrames, frames) << "the sound starts at frame " << first << " of " << frames;
    for (std::size_t frame = first; frame < first + kSoundFrames; ++frame) {
        // The mono 12000 reaches both channels scaled by 32767/32768: 393204000 / 32768 gives
        // 11999 in integer division, allowed within 1.
        ASSERT_NEAR(samples[2 * frame], 12000 * 32767 / 32768, 1) << "frame " << frame - first << " of the sound";
        ASSERT_NEAR(samples[2 * frame + 1], 12000 * 32767 / 32768, 1) << "frame " << frame - first << " of the sound";
    }
    // Every frame after the sound's 4800 must be silent, so the single play did not repeat.
    for (std::size_t frame = first + kSoundFrames; frame < frames; ++frame) {
        ASSERT_FALSE(sounding(frame)) << "frame " << frame - first << " after the sound began";
    }
    std::filesystem::remove(path);
}

}  // namespace
