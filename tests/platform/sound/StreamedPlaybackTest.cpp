// Streams made by sox and oggenc, played through the real mixer by hand: the test mixes the
// output in the rendering's 10 ms chunks and fires the sound signal between passes as the worker
// does, so cursors and refills meet exactly as in a run, only without the clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/sound/StreamingSoundPlayer.h"
#include "platform/sound/Volume.h"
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

// High rates and many channels, whose sound per byte is short (32 KiB is 11 ms at 8 channels and
// 192 kHz), still have several worker periods of sound in the ring: a sweep is heard whole, each
// moment at its own pitch, with passes of 40 ms.
TEST_F(StreamedPlaybackTest, StreamsWhoseBlocksOutpaceTheWorkerPlayWhole)
{
    for (const RateCase& c : {RateCase{8, 192000}, RateCase{2, 192000}, RateCase{8, 96000}, RateCase{6, 96000},
                              RateCase{8, 48000}}) {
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

// A linear sweep of 3 s made by sox: 300 Hz at its start, 1500 Hz at its end.
constexpr double kSweepSeconds = 3.0;
double SweepFrequency(double content)
{
    return 300.0 + 1200.0 * content / kSweepSeconds;
}

// Where the worker stalls: a pass of 170 ms (the ring is full from Play, so no block is free
// yet), then 650 ms without a refill, which runs the play cursor past the fresh sound (less than
// a lap of the ring), then 10 ms before the worker's next pass.
constexpr double kNextPassSeconds = 0.830;

void StallTheWorker(SoundTest::HandMixedSound& sound)
{
    sound.Pass(170);
    sound.Pass(650, false);
    sound.Pass(10);
}

double RingBytesToSeconds(GX4::StreamingSoundPlayer& player, double bytes)
{
    WAVEFORMATEX format{};
    player.GetCore()->buffer->Get()->GetFormat(&format);
    return bytes / format.nBlockAlign / format.nSamplesPerSec;
}

// How long the ring's sound lasts: what was fresh when the worker stalled.
double RingSeconds(GX4::StreamingSoundPlayer& player)
{
    return RingBytesToSeconds(player, player.GetCore()->ringBytes);
}

// How far the mixer has taken the ring ahead of its play cursor.
double WriteLeadSeconds(GX4::StreamingSoundPlayer& player)
{
    DWORD play = 0;
    DWORD write = 0;
    player.GetCore()->buffer->Get()->GetCurrentPosition(&play, &write);
    return RingBytesToSeconds(player, (write + player.GetCore()->ringBytes - play) % player.GetCore()->ringBytes);
}

struct StallCase {
    const char* name;
    int channels;
    long rate;
    bool loop;
    bool loopFile;  // loops between 1.0 s and 2.0 s
};

// A worker that stalls lets the ring run dry, at any rate: what is heard is the sound up to
// where it ran out, silence until the worker's next pass (and the mixer's lead past it), then the
// stream going on from where it ran out, to its end or round its loop.
TEST_F(StreamedPlaybackTest, AfterAnUnderrunTheStreamGoesOnWhereItRanOut)
{
    const StallCase cases[] = {
        {"stereo 44100 Hz", 2, 44100, false, false},
        {"stereo 44100 Hz, looping", 2, 44100, true, false},
        {"stereo 44100 Hz, looping between loop points", 2, 44100, true, true},
        {"8 channels at 192000 Hz", 8, 192000, false, false},
        {"8 channels at 192000 Hz, looping", 8, 192000, true, false},
        {"8 channels at 192000 Hz, looping between loop points", 8, 192000, true, true},
    };
    for (const StallCase& c : cases) {
        const std::string name = "stall" + std::to_string(c.channels) + "-" + std::to_string(c.loopFile);
        const std::string path = SoundTest::ToolOgg(folder_.Path(""), name, c.channels, c.rate,
                                                    "synth 3 sine 300:1500 vol 0.1");
        ASSERT_FALSE(path.empty());
        if (c.loopFile)
            folder_.Write(name + ".sfl",
                          SoundTest::BuildLoopFile(static_cast<std::uint32_t>(c.rate), static_cast<std::uint32_t>(c.rate)));
        const auto sound = std::make_shared<SoundTest::HandMixedSound>();
        GX4::StreamingSoundPlayer player;
        ASSERT_TRUE(player.Open(sound, path.c_str(), c.loop)) << c.name;
        // The ring holds the same time at every rate and channel count.
        const double ranOut = RingSeconds(player);
        EXPECT_NEAR(ranOut, 4.0 * 8192.0 / 44100.0, 0.001) << c.name;
        player.Play();
        const double resumed = kNextPassSeconds + WriteLeadSeconds(player);
        StallTheWorker(*sound);
        const double end = c.loop ? 4.5 : resumed + kSweepSeconds - ranOut;
        while (sound->Heard().size() < static_cast<std::size_t>((end + 0.3) * kOutputRate))
            sound->Pass(30);
        const SoundTest::Capture heard = Heard(*sound);

        // The stream's time heard at output time t, or a negative value where a jump or the gap
        // falls within 40 ms.
        const auto contentAt = [&](double t) {
            if (t < ranOut)
                return t < ranOut - 0.04 ? t : -1.0;
            if (t < resumed + 0.04)
                return -1.0;
            double content = ranOut + (t - resumed);
            if (c.loopFile && content >= 2.0) {
                const double intoLoop = std::fmod(content - 2.0, 1.0);
                if (intoLoop < 0.04 || intoLoop > 0.96)
                    return -1.0;
                content = 1.0 + intoLoop;
            } else if (c.loop) {
                if (std::fmod(content, kSweepSeconds) > kSweepSeconds - 0.04)
                    return -1.0;
                content = std::fmod(content, kSweepSeconds);
            }
            return content < 0.04 || content > kSweepSeconds - 0.04 ? -1.0 : content;
        };
        for (double t = 0.1; t < end - 0.05; t += 0.05) {
            const double content = contentAt(t);
            if (content < 0.0)
                continue;
            EXPECT_NEAR(heard.Frequency(heard.FrameAt(0, t - 0.01), heard.rate / 50), SweepFrequency(content), 30.0)
                << c.name << " at " << t << " s";
        }
        const double toneRms = heard.Rms(heard.FrameAt(0, 0.1), heard.rate / 2);
        EXPECT_EQ(QuietWindows(heard, 0.01, ranOut - 0.01, toneRms), 0) << c.name;
        // The gap is silence, not the sound from a lap before.
        EXPECT_LT(heard.Rms(heard.FrameAt(0, ranOut + 0.005), heard.FrameAt(0, resumed - ranOut - 0.01)), 1e-3)
            << c.name;
        EXPECT_EQ(QuietWindows(heard, resumed + 0.01, end - 0.01, toneRms), 0) << c.name;
        if (c.loop) {
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING) << c.name;
        } else {
            EXPECT_NEAR(static_cast<double>(heard.LastAbove(0.02f)) / kOutputRate, end, 0.003) << c.name;
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u) << c.name;
        }
    }
}

// What the game thread does while the ring has run dry and before the worker's next pass keeps
// its meaning: Stop stops for good (Play then goes on where the sound ran out), SetPos plays
// from its time, a background fade that ends stops the ring, and a volume set holds.
TEST_F(StreamedPlaybackTest, CallsDuringAnUnderrunKeepTheirMeaning)
{
    const std::string path = SoundTest::ToolOgg(folder_.Path(""), "calls", 2, 44100, "synth 3 sine 300:1500 vol 0.5");
    ASSERT_FALSE(path.empty());
    enum class Call { Stop, SetPos, FadeBackground, HalfVolume };
    const struct {
        const char* name;
        Call call;
    } cases[] = {{"Stop", Call::Stop}, {"SetPos", Call::SetPos}, {"FadeBackground", Call::FadeBackground},
                 {"Fade to half at once", Call::HalfVolume}};
    for (const auto& c : cases) {
        const auto sound = std::make_shared<SoundTest::HandMixedSound>();
        GX4::StreamingSoundPlayer player;
        ASSERT_TRUE(player.Open(sound, path.c_str(), true));
        const double ranOut = RingSeconds(player);
        player.Play();
        sound->Pass(170);
        sound->Pass(650, false);
        switch (c.call) {
        case Call::Stop:
            player.Stop();
            break;
        case Call::SetPos:
            player.SetPos(2000);
            break;
        case Call::FadeBackground:
            player.FadeBackground(1, 1.0f);
            // Past the fade's end on any machine: the worker's next pass ends it.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            break;
        case Call::HalfVolume:
            player.Fade(0.5f, 0, 1.0f);
            break;
        }
        const std::size_t called = sound->Heard().size();
        for (int i = 0; i < 10; ++i)
            sound->Pass(30);
        const SoundTest::Capture heard = Heard(*sound);
        const double tone = heard.Rms(heard.FrameAt(0, 0.1), heard.rate / 2);
        const double after = heard.Rms(called + heard.rate / 10, heard.rate / 10);
        const double frequency = heard.Frequency(called + heard.rate / 10, heard.rate / 50);
        switch (c.call) {
        case Call::Stop: {
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u);
            EXPECT_EQ(heard.Rms(called, heard.Frames() - called), 0.0);
            const std::size_t played = sound->Heard().size();
            player.Play();
            for (int i = 0; i < 10; ++i)
                sound->Pass(30);
            const SoundTest::Capture resumed = Heard(*sound);
            EXPECT_NEAR(resumed.Frequency(played + resumed.rate / 20, resumed.rate / 50),
                        SweepFrequency(ranOut + 0.05), 30.0);
            break;
        }
        case Call::SetPos:
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
            EXPECT_NEAR(frequency, SweepFrequency(2.1), 30.0);
            break;
        case Call::FadeBackground:
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, 0u);
            EXPECT_EQ(after, 0.0);
            break;
        case Call::HalfVolume: {
            EXPECT_EQ(RingStatus(player) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
            const double gain = std::pow(10.0, GX4::VolumeToAttenuation(0.5f, 1.0f) / 2000.0);
            EXPECT_NEAR(after, tone * gain, tone * gain * 0.05);
            break;
        }
        }
    }
}

}  // namespace
