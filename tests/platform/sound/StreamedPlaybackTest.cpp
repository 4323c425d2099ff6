// Streams made by sox and oggenc, played through the real mixer by hand: the test mixes the
// output in the rendering's 10 ms chunks and fires the sound signal between passes as the worker
// does, so cursors and refills meet exactly as in a run, only without the clock.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/sound/StreamingSoundPlayer.h"
#include "tests/platform/sound/SoundFixtures.h"

namespace {

constexpr double kOutputRate = SoundTest::HandMixedSound::kOutputRate;

SoundTest::Capture Heard(const SoundTest::HandMixedSound& sound)
{
    SoundTest::Capture capture;
    capture.rate = SoundTest::HandMixedSound::kOutputRate;
    capture.left = sound.Heard();
    return capture;
}

// 10 ms windows between from and to (seconds) whose level is below half the tone's.
int QuietWindows(const SoundTest::Capture& heard, double from, double to, double toneRms)
{
    int quiet = 0;
    for (double at = from; at + 0.01 <= to; at += 0.01) {
        quiet += heard.Rms(heard.FrameAt(0, at), heard.rate / 100) < toneRms / 2;
    }
    return quiet;
}

DWORD RingStatus(GX4::StreamingSoundPlayer& player)
{
    DWORD status = 0;
    player.GetCore()->buffer->Get()->GetStatus(&status);
    return status;
}

struct EndCase {
    const char* name;
    int channels;
    long rate;
    long frames;  // a last ring block nearly full
};

class StreamedPlaybackTest : public ::testing::Test {
protected:
    SoundTest::TempFolder folder_;
};

// A stream that does not loop is heard to its last sample, whatever the worker's passes fall on,
// then the ring stops and nothing more is heard.
TEST_F(StreamedPlaybackTest, NonLoopingStreamIsHeardToItsLastSample)
{
    const EndCase cases[] = {
        {"mono 22050 Hz, three blocks less 50 frames", 1, 22050, 3 * 16384 - 50},
        {"stereo 44100 Hz, five blocks less 20 frames", 2, 44100, 5 * 8192 - 20},
        {"4 channels 22050 Hz, seven blocks less 10 frames", 4, 22050, 7 * 4096 - 10},
    };
    for (const EndCase& c : cases) {
        const std::string path = SoundTest::ToolOgg(folder_.Path(""), "end" + std::to_string(c.channels), c.channels,
                                                    c.rate, "synth " + std::to_string(c.frames) + "s sine 1000 vol 0.5");
        ASSERT_FALSE(path.empty());
        const double seconds = static_cast<double>(c.frames) / static_cast<double>(c.rate);
        // The worker's first pass after Play comes 10 to 60 ms later, then every 30 ms.
        for (int firstPassMs = 10; firstPassMs <= 60; firstPassMs += 10) {
            const auto sound = std::make_shared<SoundTest::HandMixedSound>();
            GX4::StreamingSoundPlayer player;
            ASSERT_TRUE(player.Open(sound, path.c_str(), false)) << c.name;
            player.Play();
            sound->Pass(firstPassMs);
            while (sound->Heard().size() < static_cast<std::size_t>((seconds + 0.5) * kOutputRate))
                sound->Pass(30);
            const SoundTest::Capture heard = Heard(*sound);
            const double end = static_cast<double>(heard.LastAbove(0.05f)) / kOutputRate;
            EXPECT_NEAR(end, seconds, 0.003) << c.name << ", first pass after " << firstPassMs << " ms";
            EXPECT_EQ(QuietWindows(heard, 0.01, seconds - 0.01, 0.5 / std::sqrt(2.0)), 0)
                << c.name << ", first pass after " << firstPassMs << " ms";
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u) << c.name;
        }
    }
}

// After its end a stream stays stopped: Play alone only hears the silence after its last sample;
// SetPos(0) then Play plays it again from the start.
TEST_F(StreamedPlaybackTest, EndedStreamPlaysAgainAfterSetPosOnly)
{
    const std::string path = SoundTest::ToolOgg(folder_.Path(""), "short", 2, 44100, "synth 0.5 sine 300:1500 vol 0.5");
    ASSERT_FALSE(path.empty());
    const auto sound = std::make_shared<SoundTest::HandMixedSound>();
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound, path.c_str(), false));
    player.Play();
    for (int i = 0; i < 30; ++i)
        sound->Pass(30);
    ASSERT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u);
    const std::size_t replayed = sound->Heard().size();
    player.Play();
    for (int i = 0; i < 10; ++i)
        sound->Pass(30);
    EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u);
    const std::size_t restarted = sound->Heard().size();
    EXPECT_EQ(Heard(*sound).Rms(replayed, restarted - replayed), 0.0);
    player.SetPos(0);
    player.Play();
    for (int i = 0; i < 30; ++i)
        sound->Pass(30);
    const SoundTest::Capture heard = Heard(*sound);
    EXPECT_NEAR(heard.Frequency(restarted + heard.rate / 10, heard.rate / 50), 300.0 + 1200.0 * 0.11 / 0.5, 30.0);
    EXPECT_NEAR(static_cast<double>(heard.LastAbove(0.05f) - restarted) / kOutputRate, 0.5, 0.003);
}

struct RateCase {
    int channels;
    long rate;
};

// Blocks that play for less than the worker's period (21 ms at 8 channels and 96 kHz) are filled
// ahead far enough: a sweep is heard whole, each moment at its own pitch, with passes of 40 ms.
TEST_F(StreamedPlaybackTest, StreamsWhoseBlocksOutpaceTheWorkerPlayWhole)
{
    for (const RateCase& c : {RateCase{8, 96000}, RateCase{6, 96000}, RateCase{8, 48000}}) {
        const std::string name = std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz";
        const std::string path = SoundTest::ToolOgg(folder_.Path(""), "sweep" + std::to_string(c.channels) +
                                                                          "-" + std::to_string(c.rate),
                                                    c.channels, c.rate, "synth 1.5 sine 300:1500 vol 0.1");
        ASSERT_FALSE(path.empty());
        for (const bool loop : {false, true}) {
            const auto sound = std::make_shared<SoundTest::HandMixedSound>();
            GX4::StreamingSoundPlayer player;
            ASSERT_TRUE(player.Open(sound, path.c_str(), loop)) << name;
            player.Play();
            while (sound->Heard().size() < static_cast<std::size_t>(2.0 * kOutputRate))
                sound->Pass(40);
            const SoundTest::Capture heard = Heard(*sound);
            for (double at = 0.1; at < 1.45; at += 0.1) {
                const double frequency = heard.Frequency(heard.FrameAt(0, at - 0.01), heard.rate / 50);
                EXPECT_NEAR(frequency, 300.0 + 1200.0 * at / 1.5, 30.0) << name << (loop ? ", looping" : "") << " at " << at << " s";
            }
            if (loop) {
                // Round again from the start.
                EXPECT_NEAR(heard.Frequency(heard.FrameAt(0, 1.7 - 0.01), heard.rate / 50), 300.0 + 1200.0 * 0.2 / 1.5, 30.0)
                    << name << ", looping";
            } else {
                EXPECT_NEAR(static_cast<double>(heard.LastAbove(0.05f)) / kOutputRate, 1.5, 0.003) << name;
            }
        }
    }
}

// A worker that stalls lets the ring run dry: the refill step stops it, and Play goes on from
// where the fresh sound ran out.
TEST_F(StreamedPlaybackTest, PlayAfterAnUnderrunGoesOnWhereTheSoundRanOut)
{
    const std::string path = SoundTest::ToolOgg(folder_.Path(""), "sweep", 2, 44100, "synth 3 sine 300:1500 vol 0.5");
    ASSERT_FALSE(path.empty());
    const auto sound = std::make_shared<SoundTest::HandMixedSound>();
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound, path.c_str(), false));
    player.Play();
    // The ring (743 ms here) is full when play starts; at 170 ms no block is free yet. The worker
    // then stalls for 650 ms, so the play cursor runs past the fresh sound within the lap.
    sound->Pass(170);
    sound->Pass(650, false);
    sound->Pass(10);
    ASSERT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u);
    const std::size_t resumed = sound->Heard().size();
    player.Play();
    for (int i = 0; i < 10; ++i)
        sound->Pass(30);
    const SoundTest::Capture heard = Heard(*sound);
    const double ranOut = 4.0 * 8192.0 / 44100.0;
    const double frequency = heard.Frequency(resumed + heard.rate / 20, heard.rate / 50);
    EXPECT_NEAR(frequency, 300.0 + 1200.0 * (ranOut + 0.06) / 3.0, 30.0);
}

}  // namespace
