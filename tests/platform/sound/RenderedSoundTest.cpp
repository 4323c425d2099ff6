// Plays through the real mixer in real time with the output rendered to a WAV file, then
// measures what was heard. The rendering thread can wake late on a loaded machine, which shifts
// the heard timeline against the wall clock, so the windows leave about 100 ms for that.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/sound/Sound.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/StreamingSoundPlayer.h"
#include "platform/sound/Volume.h"
#include "platform/sound/VolumeController.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tests/support/TimingFactor.h"
#include "tools/gxwa/WaveFileBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kToneAmplitude = 16384.0 / 32768.0;

double ExpectedGain(float volume)
{
    return std::pow(10.0, static_cast<double>(GX4::VolumeToAttenuation(volume, 1.0f)) / 2000.0);
}

// The volume whose attenuation gives this gain (the inverse of the curve, ignoring truncation).
double VolumeFromGain(double gain)
{
    return std::pow(10.0, 2000.0 * std::log10(gain) / 3322.0);
}

class RenderedSoundTest : public ::testing::Test {
protected:
    RenderedSoundTest() : wavePath_(folder_.Path("rendered.wav"))
    {
        setenv("VIREO_SOUND_WAV", wavePath_.c_str(), 1);
        sound_ = GX4::CreateSound();
        initialized_ = sound_->Initialize(nullptr);
        unsetenv("VIREO_SOUND_WAV");
    }

    // A 1 kHz tone of 1 s (a whole number of cycles, so it loops seamlessly).
    std::string ToneFile()
    {
        const WAVEFORMATEX format = Tools::PcmFormat(2, 44100, 16);
        return folder_.Write("tone.gxwa",
                             Tools::BuildPackedWave(format, Tools::SineSamples(format, 1000.0, 1.0, 16384.0)));
    }

    // Ends rendering (the output goes with the last buffer) and reads what was heard.
    SoundTest::Capture Finish()
    {
        sound_->Finalize();
        sound_.reset();
        return SoundTest::Capture::Load(wavePath_);
    }

    SoundTest::TempFolder folder_;
    std::string wavePath_;
    std::shared_ptr<GX4::ISound> sound_;
    bool initialized_ = false;
};

TEST_F(RenderedSoundTest, ToneIsHeardAtTheLevelOfEachVolumeStep)
{
    ASSERT_TRUE(initialized_);
    const float steps[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.1f, 0.01f};
    // A slower build wakes later: longer steps keep the measured middles clear of the lag.
    constexpr int kStepMs = 300 * TestSupport::kTimingFactor;
    {
        auto player = std::make_shared<GX4::SoundPlayer>();
        ASSERT_TRUE(player->Open(sound_, ToneFile().c_str(), nullptr));
        const auto start = Clock::now();
        player->GetBuffer()->Get()->Play(0, 0, DSBPLAY_LOOPING);
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            std::this_thread::sleep_until(start + milliseconds(kStepMs * static_cast<int>(i)));
            player->SetVolume(steps[i]);
        }
        std::this_thread::sleep_until(start + milliseconds(kStepMs * static_cast<int>(std::size(steps))));
    }
    const SoundTest::Capture heard = Finish();
    const std::size_t onset = heard.FirstAbove(0.01f);
    ASSERT_LT(onset, heard.Frames());
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const double middle = (kStepMs * (static_cast<double>(i) + 0.5)) / 1000.0;
        const double rms = heard.Rms(heard.FrameAt(onset, middle - 0.05), heard.rate * 100 / 1000);
        const double expected = kToneAmplitude * ExpectedGain(steps[i]) / std::sqrt(2.0);
        EXPECT_NEAR(rms, expected, expected * 0.03 + 1.0 / 32768.0) << "volume " << steps[i];
    }
}

TEST_F(RenderedSoundTest, FadeFromOneToZeroOverOneSecondRamps)
{
    ASSERT_TRUE(initialized_);
    {
        auto player = std::make_shared<GX4::SoundPlayer>();
        ASSERT_TRUE(player->Open(sound_, ToneFile().c_str(), nullptr));
        GX4::VolumeController controller;
        controller.SetSound(sound_);
        controller.Add(player);
        player->GetBuffer()->Get()->Play(0, 0, DSBPLAY_LOOPING);
        controller.Fade(0.0f, 1000, 1.0f);
        std::this_thread::sleep_for(milliseconds(1500));
    }
    const SoundTest::Capture heard = Finish();
    const std::size_t onset = heard.FirstAbove(0.01f);
    ASSERT_LT(onset, heard.Frames());
    const std::size_t window = heard.rate / 100;  // 10 cycles
    double previous = 1.0;
    for (int ms = 100; ms <= 900; ms += 100) {
        const double rms = heard.Rms(heard.FrameAt(onset, ms / 1000.0) - window / 2, window);
        const double volume = VolumeFromGain(rms * std::sqrt(2.0) / kToneAmplitude);
        // Linear in time (exponent 1), within a worker pass and the rendering's lag.
        EXPECT_NEAR(volume, 1.0 - ms / 1000.0, 0.1) << "at " << ms << " ms";
        EXPECT_LE(volume, previous + 0.01);
        previous = volume;
    }
    EXPECT_EQ(heard.Rms(heard.FrameAt(onset, 1.15), heard.rate / 10), 0.0);
}

TEST_F(RenderedSoundTest, StreamLoopsBetweenTheLoopFilePoints)
{
    ASSERT_TRUE(initialized_);
    const std::string path = folder_.Write("music.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 4.0));
    folder_.Write("music.sfl", SoundTest::BuildLoopFile(44100, 88200));
    {
        GX4::StreamingSoundPlayer player;
        ASSERT_TRUE(player.Open(sound_, path.c_str(), true));
        player.Play();
        std::this_thread::sleep_for(milliseconds(4700));
    }
    const SoundTest::Capture heard = Finish();
    const std::size_t onset = heard.FirstAbove(0.02f);
    ASSERT_LT(onset, heard.Frames());
    // 0 s to 3 s, then from 1 s again: at most one decoded piece past 3 s is heard before the
    // jump, which keeps the overshoot.
    const struct {
        double at;
        int segment;
    } cases[] = {{0.55, 5}, {1.55, 15}, {2.55, 25}, {2.95, 29}, {3.15, 11}, {3.55, 15}, {4.45, 24}};
    for (const auto& c : cases) {
        const double frequency = heard.Frequency(heard.FrameAt(onset, c.at - 0.03), heard.rate * 60 / 1000);
        EXPECT_NEAR(frequency, SoundTest::SegmentFrequency(c.segment), 35.0) << "at " << c.at << " s";
    }
}

TEST_F(RenderedSoundTest, NonLoopingStreamPlaysToItsLastSampleAndStops)
{
    ASSERT_TRUE(initialized_);
    // 22.05 kHz mono: one 32 KiB block is 743 ms, so a dropped last block would be plain to hear.
    const std::string path = folder_.Write("jingle.ogg", SoundTest::EncodeOgg(1, 22050, 22050, [](std::size_t f, int) {
        return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(f) / 22050.0));
    }));
    DWORD statusAfter = DSBSTATUS_PLAYING;
    {
        GX4::StreamingSoundPlayer player;
        ASSERT_TRUE(player.Open(sound_, path.c_str(), false));
        player.Play();
        std::this_thread::sleep_for(milliseconds(1500));
        player.GetCore()->buffer->Get()->GetStatus(&statusAfter);
    }
    EXPECT_EQ(statusAfter & DSBSTATUS_PLAYING, 0u);
    const SoundTest::Capture heard = Finish();
    const std::size_t onset = heard.FirstAbove(0.05f);
    const std::size_t end = heard.LastAbove(0.05f);
    ASSERT_LT(onset, end);
    EXPECT_NEAR(static_cast<double>(end - onset) / heard.rate, 1.0, 0.02);
}

// Streams made by sox and oggenc, heard from their first sample to their last: one whose last
// ring block is nearly full, and one whose blocks play for less than the worker's period (8
// channels at 96 kHz). The sanitizer builds decode several times slower, so there the second
// stream's rate is lower by the timing factor (the hand-mixed tests play 96 kHz in every build).
TEST_F(RenderedSoundTest, ToolMadeStreamsAreHeardWhole)
{
    ASSERT_TRUE(initialized_);
    const struct {
        const char* name;
        int channels;
        long rate;
        std::string effects;
        double seconds;
    } cases[] = {
        {"mono 22050 Hz, three blocks less 50 frames", 1, 22050, "synth 49102s sine 1000 vol 0.5", 49102.0 / 22050.0},
        {"8 channels at 96000 Hz (less in sanitizer builds)", 8, 96000 / TestSupport::kTimingFactor,
         "synth 1.5 sine 1000 vol 0.1", 1.5},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(SoundTest::ToolOgg(folder_.Path(""), "whole" + std::to_string(c.channels), c.channels, c.rate,
                                           c.effects));
        ASSERT_FALSE(paths.back().empty()) << c.name;
    }
    // One after the other, 0.5 s of silence apart.
    for (const std::string& path : paths) {
        GX4::StreamingSoundPlayer player;
        ASSERT_TRUE(player.Open(sound_, path.c_str(), false));
        player.Play();
        std::this_thread::sleep_for(milliseconds(3000));
    }
    const SoundTest::Capture heard = Finish();
    std::size_t from = 0;
    for (const auto& c : cases) {
        const std::size_t onset = heard.FirstAbove(0.05f, from);
        ASSERT_LT(onset, heard.Frames()) << c.name;
        // The end of this sound: the first 0.2 s of silence after its onset.
        std::size_t end = onset;
        for (std::size_t f = onset; f < heard.Frames() && f < end + heard.rate / 5; ++f) {
            if (std::fabs(heard.left[f]) > 0.05f)
                end = f + 1;
        }
        EXPECT_NEAR(static_cast<double>(end - onset) / heard.rate, c.seconds, 0.01) << c.name;
        // No gap while it played.
        int quiet = 0;
        for (std::size_t f = onset; f + heard.rate / 100 <= end; f += heard.rate / 100)
            quiet += heard.Rms(f, heard.rate / 100) < 0.05;
        EXPECT_EQ(quiet, 0) << c.name;
        from = end;
    }
}

TEST_F(RenderedSoundTest, StopSilencesAndStatusFollowsPlayback)
{
    ASSERT_TRUE(initialized_);
    const WAVEFORMATEX format = Tools::PcmFormat(1, 48000, 16);
    const std::string shortTone =
        folder_.Write("short.gxwa", Tools::BuildPackedWave(format, Tools::SineSamples(format, 1000.0, 0.3, 16384.0)));
    const std::string path = folder_.Write("music.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 2.0));
    {
        GX4::SoundPlayer player;
        ASSERT_TRUE(player.Open(sound_, shortTone.c_str(), nullptr));
        IDirectSoundBuffer8* buffer = player.GetBuffer()->Get();
        DWORD status = 0;
        buffer->Play(0, 0, 0);
        std::this_thread::sleep_for(milliseconds(100));
        buffer->GetStatus(&status);
        EXPECT_EQ(status, DSBSTATUS_PLAYING);
        player.Stop();
        buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        DWORD stoppedAt = 0;
        buffer->GetCurrentPosition(&stoppedAt, nullptr);
        EXPECT_GT(stoppedAt, 0u);
        std::this_thread::sleep_for(milliseconds(300));
        buffer->Play(0, 0, 0);  // resumes where it stopped
        std::this_thread::sleep_for(milliseconds(700));
        buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);  // a single play ends by itself

        GX4::StreamingSoundPlayer stream;
        ASSERT_TRUE(stream.Open(sound_, path.c_str(), true));
        stream.Play();
        std::this_thread::sleep_for(milliseconds(200));
        stream.GetCore()->buffer->Get()->GetStatus(&status);
        EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        stream.Stop();
        stream.GetCore()->buffer->Get()->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        std::this_thread::sleep_for(milliseconds(300));
    }
    const SoundTest::Capture heard = Finish();
    // The short tone: 0.3 s in two parts with a gap of silence between them.
    const std::size_t onset = heard.FirstAbove(0.01f);
    ASSERT_LT(onset, heard.Frames());
    std::size_t audible = 0;
    const std::size_t toneEnd = heard.FrameAt(onset, 0.9);
    for (std::size_t f = onset; f < toneEnd; f += heard.rate / 1000) {
        audible += heard.Rms(f, heard.rate / 1000) > 0.05;
    }
    EXPECT_NEAR(static_cast<double>(audible), 300.0, 12.0);
    EXPECT_EQ(heard.Rms(heard.FrameAt(onset, 0.2), heard.rate / 10), 0.0);
    // The stream was heard, then nothing after its stop.
    const std::size_t streamOnset = heard.FirstAbove(0.02f, toneEnd);
    ASSERT_LT(streamOnset, heard.Frames());
    EXPECT_EQ(heard.Rms(heard.FrameAt(streamOnset, 0.35), heard.Frames()), 0.0);
}

}  // namespace
