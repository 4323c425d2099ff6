/*
 * Tests of the sound object from CreateSound on SDL's dummy driver. Buffers are handed out only
 * between Initialize and Finalize. Each file kind (packed wave, RIFF wave with or without an extra
 * chunk, Ogg) and raw buffers come out with the expected format and size. Buffers keep working
 * after the sound object is gone. The worker fires the signal on a period, stops once a receiver
 * throws, and starts again on a second Initialize. Each test gets its own temporary folder through
 * the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/sound/Sound.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tools/gxwa/WaveFileBuilder.h"

namespace {

class SoundTest : public ::testing::Test {
protected:
    SoundTest()
    {
        // Set in the constructor so they hold before any CreateSound in a test body.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VIREO_SOUND_WAV");
    }

    static DWORD BufferBytes(const GX4::SoundBufferRef& holder)
    {
        void* audio = nullptr;
        DWORD bytes = 0;
        // Locking the whole buffer reports its full size; a failed lock counts as 0 bytes.
        if (FAILED(holder->Get()->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
            return 0;
        }
        holder->Get()->Unlock(audio, bytes, nullptr, 0);
        return bytes;
    }

    ::SoundTest::TempFolder folder_;
};

TEST_F(SoundTest, HandsOutEmptyHoldersWithoutADevice)
{
    const WAVEFORMATEX format = Tools::PcmFormat(1, 22050, 16);
    const std::string path = folder_.Write("tone.gxwa", Tools::BuildPackedWave(format, Tools::SineSamples(format, 440, 0.1, 9000)));
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    // Before Initialize no buffer is made, whether from a file or raw.
    EXPECT_FALSE(sound->CreateSoundBuffer(path.c_str(), nullptr));
    EXPECT_FALSE(sound->CreateSoundBufferRaw(4096, 44100, 2));
    ASSERT_TRUE(sound->Initialize(nullptr));
    EXPECT_TRUE(sound->CreateSoundBuffer(path.c_str(), nullptr));
    sound->Finalize();
    // After Finalize the same calls give empty holders again.
    EXPECT_FALSE(sound->CreateSoundBuffer(path.c_str(), nullptr));
    EXPECT_FALSE(sound->CreateSoundBufferRaw(4096, 44100, 2));
}

TEST_F(SoundTest, MakesBuffersFromEachFileKind)
{
    const WAVEFORMATEX mono8 = Tools::PcmFormat(1, 11025, 8);
    const std::vector<std::uint8_t> bytes8(1000, 0x90);
    const WAVEFORMATEX stereo = Tools::PcmFormat(2, 44100, 16);
    const auto samples = Tools::SineSamples(stereo, 1000, 0.05, 10000);
    Tools::RiffLayout withList;
    withList.listChunkBeforeData = true;
    const std::string packed = folder_.Write("a.gxwa", Tools::BuildPackedWave(mono8, bytes8, 7));
    const std::string riff = folder_.Write("b.wav", Tools::BuildRiffWave(stereo, samples));
    const std::string listed = folder_.Write("c.wav", Tools::BuildRiffWave(stereo, samples, withList));
    const std::string ogg = folder_.Write("d.ogg", ::SoundTest::EncodeOgg(2, 44100, 66150, [](std::size_t f, int) {
        return static_cast<float>(0.4 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(f) / 44100.0));
    }));
    const std::string garbage = folder_.Write("e.ogg", std::vector<std::uint8_t>(500, 0x4F));

    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    ASSERT_TRUE(sound->Initialize(nullptr));

    GX4::SoundBufferRef holder = sound->CreateSoundBuffer(packed.c_str(), nullptr);
    ASSERT_TRUE(holder);
    WAVEFORMATEX format;
    holder->Get()->GetFormat(&format);
    EXPECT_EQ(format.wBitsPerSample, 8);
    EXPECT_EQ(format.nSamplesPerSec, 11025u);
    // 8-bit mono takes one byte a frame, so the 1000 data bytes make a 1000-byte buffer.
    EXPECT_EQ(BufferBytes(holder), 1000u);

    holder = sound->CreateSoundBuffer(riff.c_str(), nullptr);
    ASSERT_TRUE(holder);
    EXPECT_EQ(BufferBytes(holder), samples.size());

    // A chunk the reader does not use is skipped.
    holder = sound->CreateSoundBuffer(listed.c_str(), nullptr);
    ASSERT_TRUE(holder);
    EXPECT_EQ(BufferBytes(holder), samples.size());
    // Bytes that are not an Ogg stream, and a file that does not exist, both give empty holders.
    EXPECT_FALSE(sound->CreateSoundBuffer(garbage.c_str(), nullptr));
    EXPECT_FALSE(sound->CreateSoundBuffer(folder_.Path("missing.wav").c_str(), nullptr));

    // 1.5 s of 44.1 kHz stereo: ceil(1.5 x 44100 x 2) samples of 2 bytes, decoded whole.
    holder = sound->CreateSoundBuffer(ogg.c_str(), nullptr);
    ASSERT_TRUE(holder);
    ASSERT_EQ(BufferBytes(holder), 264600u);
    holder->Get()->GetFormat(&format);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    void* audio = nullptr;
    DWORD bytes = 0;
    // The decoded samples are read back: a 0.4-amplitude tone peaks near 0.4 × 32768 ≈ 13107, so a
    // peak above 10000 shows the sound came through decoding.
    holder->Get()->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    const auto* pcm = static_cast<const std::int16_t*>(audio);
    int peak = 0;
    for (DWORD i = 0; i < bytes / 2; ++i) {
        peak = std::max(peak, std::abs(int{pcm[i]}));
    }
    EXPECT_GT(peak, 10000);
    holder->Get()->Unlock(audio, bytes, nullptr, 0);

    GX4::SoundBufferRef raw = sound->CreateSoundBufferRaw(131072, 22050, 1);
    ASSERT_TRUE(raw);
    raw->Get()->GetFormat(&format);
    // Mono 16-bit gives a 2-byte block and 22050 × 2 = 44100 bytes a second.
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
}

TEST_F(SoundTest, BuffersOutliveTheSoundObjectsDevice)
{
    const WAVEFORMATEX format = Tools::PcmFormat(1, 48000, 16);
    const std::string path = folder_.Write("t.gxwa", Tools::BuildPackedWave(format, Tools::SineSamples(format, 500, 1.0, 9000)));
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    ASSERT_TRUE(sound->Initialize(nullptr));
    GX4::SoundBufferRef holder = sound->CreateSoundBuffer(path.c_str(), nullptr);
    ASSERT_TRUE(holder);
    // The last reference to the sound object is dropped before the buffer is used.
    sound.reset();
    EXPECT_EQ(holder->Get()->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    holder->Get()->GetStatus(&status);
    // Exactly PLAYING, because Play was called without the looping flag.
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    EXPECT_EQ(holder->Get()->SetVolume(-1000), DS_OK);
}

TEST_F(SoundTest, WorkerFiresTheSignalEvery32MsUntilAReceiverThrows)
{
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    std::atomic<int> firings{0};
    // Connected before Initialize, so the first firings are counted.
    sound->GetSignal().connect([&firings] { ++firings; });
    ASSERT_TRUE(sound->Initialize(nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(330));
    const int counted = firings;
    // 330 ms at one firing every 32 ms is about 10; the bounds leave room for thread scheduling.
    EXPECT_GE(counted, 6);
    EXPECT_LE(counted, 12);

    std::atomic<bool> thrown{false};
    sound->GetSignal().connect([&thrown] {
        // exchange lets only the first call throw.
        if (!thrown.exchange(true)) {
            throw std::runtime_error("receiver failure");
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(thrown);
    const int stopped = firings;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The count holds still once a receiver has thrown, because the worker fires no more.
    EXPECT_EQ(firings, stopped);

    // A second Initialize starts a new worker; receivers connected before stay connected.
    ASSERT_TRUE(sound->Initialize(nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(firings, stopped);

    sound->Finalize();
    // Finalize leaves no receivers connected.
    EXPECT_EQ(sound->GetSignal().num_slots(), 0u);
}

}  // namespace
