#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <boost/signals2/connection.hpp>

#include "core/files/LittleEndian.h"
#include "platform/sound/LoopFile.h"
#include "platform/sound/Ogg.h"
#include "platform/sound/Sound.h"
#include "platform/sound/StreamingSoundPlayer.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tests/support/TimingFactor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LoopFileTest, PathReplacesTheLastExtension)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"bgm/title.ogg", "bgm/title.sfl"},
                 {"bgm\\a.b.ogg", "bgm\\a.b.sfl"},
                 {"bgm/title", "bgm/title.sfl"},
                 {"bg.m/title", "bg.m/title.sfl"},
                 // \x95\x5C is 表 and \x83\x5C ソ: their second byte is no separator.
                 {"bgm/\x95\x5C.ogg", "bgm/\x95\x5C.sfl"},
                 {"bgm/x.\x83\x5C", "bgm/x.sfl"}};
    for (const auto& c : cases) {
        EXPECT_EQ(GX4::LoopFilePath(c.in), c.out);
    }
}

TEST(LoopFileTest, ScansMarkersInsteadOfParsing)
{
    auto withValueAt = [](Bytes bytes, std::size_t at, std::uint32_t value) {
        GX4::StoreU32(&bytes[at], value);
        return bytes;
    };
    Bytes lastWins = SoundTest::BuildLoopFile(100, 200);
    lastWins.resize(120, 0);
    std::memcpy(&lastWins[70], "xcuex", 5);  // a three-byte "cue" inside other data counts
    GX4::StoreU32(&lastWins[71 + 16], 300);
    Bytes valuePastEnd = SoundTest::BuildLoopFile(100, 200);
    std::memcpy(&valuePastEnd[50], "adtl", 4);  // its value would reach past the end: ignored
    const struct {
        const char* name;
        Bytes file;
        bool read;
        std::uint64_t start;
        std::uint64_t end;
    } cases[] = {
        {"both markers", SoundTest::BuildLoopFile(44100, 88200), true, 44100, 132300},
        {"length 0", SoundTest::BuildLoopFile(44100, 0), true, 7, 9},
        {"start 0", SoundTest::BuildLoopFile(0, 500), true, 7, 9},
        {"only cue", withValueAt(Bytes(40, 0), 0, 0x00657563), true, 7, 9},
        {"later cue wins", lastWins, true, 300, 500},
        {"value past the end", valuePastEnd, true, 100, 300},
        {"no markers", Bytes(100, 0x55), true, 7, 9},
        {"empty", Bytes{}, false, 7, 9},
    };
    SoundTest::TempFolder folder;
    for (const auto& c : cases) {
        folder.Write("music.sfl", c.file);
        std::uint64_t start = 7;
        std::uint64_t end = 9;
        EXPECT_EQ(GX4::ReadLoopFile(folder.Path("music.ogg").c_str(), start, end), c.read) << c.name;
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
    std::uint64_t start = 7;
    std::uint64_t end = 9;
    EXPECT_FALSE(GX4::ReadLoopFile(folder.Path("none.ogg").c_str(), start, end));
}

// Decoding in pieces, as the refill does, and naming the segment heard at each moment.
class LoopedDecodeTest : public ::testing::Test {
protected:
    static constexpr long kRate = 44100;

    std::vector<float> DecodeLooped(const std::string& path, double seconds, double loopStart, double loopEnd)
    {
        GX4::Ogg ogg;
        EXPECT_TRUE(ogg.Open(path.c_str(), nullptr));
        std::vector<std::uint8_t> pcm(static_cast<std::size_t>(seconds * kRate) * 2);
        for (std::size_t at = 0; at < pcm.size(); at += 32768) {
            const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(32768, pcm.size() - at));
            EXPECT_EQ(GX4::ReadOggLooped(ogg.stream, pcm.data() + at, size, loopStart, loopEnd), size);
        }
        std::vector<float> samples(pcm.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<float>(static_cast<std::int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8)) / 32768.0f;
        }
        return samples;
    }

    static int SegmentAt(const std::vector<float>& samples, double seconds)
    {
        SoundTest::Capture capture;
        capture.rate = kRate;
        capture.left = samples;
        const double frequency = capture.Frequency(static_cast<std::size_t>(seconds * kRate) - 1323, 2646);
        return static_cast<int>(std::lround((frequency - 200.0) / 100.0));
    }

    SoundTest::TempFolder folder_;
};

TEST_F(LoopedDecodeTest, JumpsFromTheLoopEndToTheLoopStart)
{
    const std::string path = folder_.Write("seg.ogg", SoundTest::EncodeSegmentedTone(1, kRate, 4.0));
    const std::vector<float> heard = DecodeLooped(path, 6.0, 1.0, 3.0);
    // At most one 4096-byte piece (46 ms here) past 3.0 s is heard, and the jump keeps it.
    const struct {
        double at;
        int segment;
    } cases[] = {{0.55, 5}, {2.55, 25}, {2.95, 29}, {3.25, 12}, {4.45, 24}, {5.25, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(SegmentAt(heard, c.at), c.segment) << c.at;
    }
}

TEST_F(LoopedDecodeTest, WithoutLoopPointsRestartsAtZero)
{
    const std::string path = folder_.Write("seg.ogg", SoundTest::EncodeSegmentedTone(1, kRate, 2.0));
    const std::vector<float> heard = DecodeLooped(path, 3.0, 0.0, std::numeric_limits<double>::max());
    EXPECT_EQ(SegmentAt(heard, 1.55), 15);
    EXPECT_EQ(SegmentAt(heard, 2.25), 2);
}

TEST_F(LoopedDecodeTest, NonLoopingDecodeZeroesPastTheEnd)
{
    const std::string path = folder_.Write("seg.ogg", SoundTest::EncodeSegmentedTone(1, kRate, 0.5));
    GX4::Ogg ogg;
    ASSERT_TRUE(ogg.Open(path.c_str(), nullptr));
    std::vector<std::uint8_t> pcm(kRate * 2, 0xEE);
    const std::uint32_t decoded = GX4::ReadOgg(ogg.stream, pcm.data(), static_cast<std::uint32_t>(pcm.size()));
    EXPECT_EQ(decoded, static_cast<std::uint32_t>(kRate));  // 0.5 s of 16-bit mono
    for (std::size_t i = decoded; i < pcm.size(); ++i) {
        ASSERT_EQ(pcm[i], 0) << i;
    }
}

class StreamingSoundPlayerTest : public ::testing::Test {
protected:
    StreamingSoundPlayerTest()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VIREO_SOUND_WAV");
        sound_ = GX4::CreateSound();
        EXPECT_TRUE(sound_->Initialize(nullptr));
    }

    static DWORD Status(GX4::StreamingSoundPlayer& player)
    {
        DWORD status = 0;
        player.GetCore()->buffer->Get()->GetStatus(&status);
        return status;
    }

    SoundTest::TempFolder folder_;
    std::shared_ptr<GX4::ISound> sound_;
};

TEST_F(StreamingSoundPlayerTest, OpenFillsTheFirstBlockAndLeavesTheRingStopped)
{
    const std::string path = folder_.Write("m.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 1.0));
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, path.c_str(), true));
    const auto& core = player.GetCore();
    ASSERT_TRUE(core->buffer);
    EXPECT_EQ(core->lastBlock, 0u);
    EXPECT_EQ(core->nextBlock, GX4::StreamingSoundPlayer::kBlockBytes);
    EXPECT_EQ(Status(player), 0u);
    WAVEFORMATEX format;
    core->buffer->Get()->GetFormat(&format);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);

    EXPECT_FALSE(player.Open(sound_, folder_.Write("x.ogg", Bytes(300, 7)).c_str(), false));
    EXPECT_FALSE(player.Open(sound_, folder_.Path("missing.ogg").c_str(), false));
}

TEST_F(StreamingSoundPlayerTest, SetPosDecodesFromThereIntoANewPlayBlock)
{
    const std::string path = folder_.Write("m.ogg", SoundTest::EncodeSegmentedTone(1, 44100, 3.0));
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, path.c_str(), false));
    player.SetPos(1500);
    const auto& core = player.GetCore();
    EXPECT_EQ(core->lastBlock, core->blockBytes);
    EXPECT_EQ(core->nextBlock, 2 * core->blockBytes);
    DWORD play = 0;
    core->buffer->Get()->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, core->lastBlock);
    // The block holds the stream from 1.5 s: segment 15.
    void* audio = nullptr;
    DWORD bytes = 0;
    core->buffer->Get()->Lock(core->lastBlock, 8192, &audio, &bytes, nullptr, nullptr, 0);
    SoundTest::Capture capture;
    capture.rate = 44100;
    for (DWORD i = 0; i < bytes / 2; ++i) {
        capture.left.push_back(static_cast<float>(static_cast<const std::int16_t*>(audio)[i]) / 32768.0f);
    }
    core->buffer->Get()->Unlock(audio, bytes, nullptr, 0);
    EXPECT_NEAR(capture.Frequency(200, 3600), 1700.0, 30.0);
}

TEST_F(StreamingSoundPlayerTest, ZeroDurationFadesActAtOnce)
{
    const std::string path = folder_.Write("m.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 1.0));
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, path.c_str(), true));
    player.Play();
    player.Fade(0.5f, 0, 1.0f);
    EXPECT_FLOAT_EQ(player.GetVolume(), 0.5f);
    LONG attenuation = 0;
    player.GetCore()->buffer->Get()->GetVolume(&attenuation);
    EXPECT_EQ(attenuation, -1000);
    player.FadeBackground(0, 1.0f);
    EXPECT_FLOAT_EQ(player.GetVolume(), 0.0f);
    EXPECT_EQ(Status(player) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    player.SetMasterVolume(2.0f);
    player.SetVolume(0.25f);
    EXPECT_FLOAT_EQ(player.GetVolume(), 0.25f);
}

TEST_F(StreamingSoundPlayerTest, AnUnopenedPlayerDoesNothing)
{
    GX4::StreamingSoundPlayer player;
    player.Play();
    player.Stop();
    player.SetPos(100);
    player.Fade(0.0f, 100, 1.0f);
    player.FadeBackground(100, 1.0f);
    EXPECT_FLOAT_EQ(player.GetVolume(), 1.0f);
    EXPECT_FALSE(player.GetCore()->buffer);
}

// A re-open drops the fade of the stream before: the new stream keeps the volume it is given.
TEST_F(StreamingSoundPlayerTest, ReopenDropsThePreviousStreamsFade)
{
    const std::string first = folder_.Write("a.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 1.0));
    const std::string second = folder_.Write("b.ogg", SoundTest::EncodeSegmentedTone(1, 22050, 1.0));
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, first.c_str(), true));
    player.Play();
    player.Fade(0.0f, 5000, 1.0f);
    ASSERT_TRUE(player.Open(sound_, second.c_str(), true));
    player.SetVolume(1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FLOAT_EQ(player.GetVolume(), 1.0f);
}

// Stress (run it under the ThreadSanitizer build): the game thread opens, fades, seeks, sets
// the volume and stops while the sound worker refills the ring and steps the fades.
TEST_F(StreamingSoundPlayerTest, GameThreadCallsRaceWithTheSoundWorker)
{
    const std::string paths[] = {folder_.Write("a.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 0.5)),
                                 folder_.Write("b.ogg", SoundTest::EncodeSegmentedTone(1, 22050, 0.5))};
    GX4::StreamingSoundPlayer player;
    constexpr int kRounds = 60;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(player.Open(sound_, paths[round % 2].c_str(), round % 3 != 0));
        player.Play();
        player.Fade(0.2f, 30, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        player.SetPos(static_cast<std::uint32_t>(round * 7 % 400));
        player.SetVolume(0.5f);
        if (round % 5 == 0)
            player.FadeBackground(20, 2.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        if (round % 2 == 0)
            player.Stop();
    }
    player.Stop();
    EXPECT_TRUE(player.GetCore()->HasRing());
}

// Stress (run it under the ThreadSanitizer build): the sound worker is held up for longer than the
// fresh sound in the ring lasts while the game thread calls the player. Once let go, the stream
// plays on; Stop and a background fade still stop it for good. The figures of what is heard are
// checked with a hand-mixed worker (StreamedPlaybackTest): here only the ring's state is.
TEST_F(StreamingSoundPlayerTest, AStreamWhoseWorkerIsHeldUpPlaysOn)
{
    const std::string path = folder_.Write("m.ogg", SoundTest::EncodeSegmentedTone(2, 44100, 2.0));
    const auto held = std::make_shared<std::atomic<bool>>(false);
    // Connected before the player's receivers, so each firing waits here while it is set.
    const boost::signals2::scoped_connection holder = sound_->GetSignal().connect([held] {
        while (*held)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Stretched in sanitizer builds: a slow mixer must still drain the ring during a hold-up, and a
    // slow worker still catch up (or stop) before the state is checked.
    const auto holdUp = TestSupport::Scaled(std::chrono::milliseconds(700));
    const auto settle = TestSupport::Scaled(std::chrono::milliseconds(200));
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, path.c_str(), true));
    player.Play();
    for (int round = 0; round < 3; ++round) {
        *held = true;
        std::this_thread::sleep_for(holdUp);
        player.SetVolume(round % 2 == 0 ? 0.5f : 1.0f);
        *held = false;
        std::this_thread::sleep_for(settle);
        EXPECT_EQ(Status(player) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING) << "after hold-up " << round;
    }
    *held = true;
    std::this_thread::sleep_for(holdUp);
    player.Stop();
    *held = false;
    std::this_thread::sleep_for(settle);
    EXPECT_EQ(Status(player) & DSBSTATUS_PLAYING, 0u);
    player.Play();
    EXPECT_EQ(Status(player) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    *held = true;
    std::this_thread::sleep_for(holdUp);
    player.FadeBackground(1, 1.0f);
    *held = false;
    std::this_thread::sleep_for(settle);
    EXPECT_EQ(Status(player) & DSBSTATUS_PLAYING, 0u);
}

}  // namespace

class StreamedChannelsTest : public StreamingSoundPlayerTest, public ::testing::WithParamInterface<int> {};

// Every channel count streams the whole file, byte for byte as it decodes at once: a block that
// is no whole number of frames was taken for the end of the stream.
TEST_P(StreamedChannelsTest, StreamsTheWholeFile)
{
    const int channels = GetParam();
    const std::string path = folder_.Write("m.ogg", SoundTest::EncodeSegmentedTone(channels, 22050, 3.0));
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, path.c_str(), false));
    EXPECT_EQ(player.GetCore()->blockBytes % (2 * channels), 0u);
    EXPECT_EQ(player.GetCore()->ringBytes, 4 * player.GetCore()->blockBytes);
    const Bytes whole = SoundTest::DecodeWholeOgg(path);
    // More than a ring's worth even in mono, so the ring wraps.
    ASSERT_GT(whole.size(), GX4::StreamingSoundPlayer::kRingBytes);
    const Bytes streamed = SoundTest::DrainRing(player);
    ASSERT_EQ(streamed.size(), whole.size());
    EXPECT_TRUE(streamed == whole);
}

INSTANTIATE_TEST_SUITE_P(OneToEight, StreamedChannelsTest, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Channels";
                         });
