// The script sound classes on SDL's dummy audio driver: restarts, background keep-alive of
// streams, volume groups and the binding layer's errors.

#include "core/files/PackageFileSystem.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/sound/StreamingSoundPlayer.h"
#include "engine/sound/VolumeController.h"
#include "tests/engine/support/ScriptObjectFixture.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"
#include "tools/gxwa/WaveFileBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts sound and writes two mono 16-bit 22050 Hz waves, long and short, plus an Ogg stream into
// a temporary folder. Tests assert soundStarted_, so a failed start shows as a failed test.
class SoundObjectsTest : public EngineTest::ScriptObjectTest {
protected:
    void SetUp() override
    {
        ScriptObjectTest::SetUp();
        soundStarted_ = StartSound();
        const WAVEFORMATEX format = Tools::PcmFormat(1, 22050, 16);
        longWave_ = folder_.Write("long.wav", Tools::BuildRiffWave(format, Tools::SineSamples(format, 440.0, 1.0, 8000.0)));
        shortWave_ = folder_.Write("short.wav", Tools::BuildRiffWave(format, Tools::SineSamples(format, 440.0, 0.1, 8000.0)));
        music_ = folder_.Write("music.ogg", SoundTest::EncodeSegmentedTone(1, 44100, 3.0));
    }

    // text as a script string literal.
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    // Returns only the play cursor that the buffer reports; the write cursor is ignored.
    static DWORD PlayPosition(const GX4::SoundBufferRef& buffer)
    {
        DWORD play = 0;
        DWORD write = 0;
        buffer->Get()->GetCurrentPosition(&play, &write);
        return play;
    }

    static bool Playing(const GX4::SoundBufferRef& buffer)
    {
        DWORD status = 0;
        buffer->Get()->GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    // Ticks every 10 ms until done() or the time is up; answers done().
    template <class Done>
    bool TickUntil(Done done, std::chrono::milliseconds limit)
    {
        // done() is checked before each tick and once more after the limit, so a condition met on
        // the last tick still counts.
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (done())
                return true;
            Tick();
            // The sleep gives the audio side time to move between ticks.
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }

    SoundTest::TempFolder folder_;
    bool soundStarted_ = false;
    std::string longWave_;
    std::string shortWave_;
    std::string music_;
};

TEST_F(SoundObjectsTest, PlayWithRestartStartsAPlayingSoundAgain)
{
    ASSERT_TRUE(soundStarted_);
    Run("se <- orrery.SoundPlayer(); ok <- se.RawOpen(" + Quoted(longWave_) + "); se.Play(false);");
    ASSERT_TRUE(Bool("ok"));
    auto player = Engine<Orrery::SoundPlayer>("se");
    ASSERT_TRUE(player);
    const GX4::SoundBufferRef buffer = player->GetBuffer();
    // Waiting until the play position passes 8000 makes a restart show as a smaller position.
    ASSERT_TRUE(TickUntil([&] { return PlayPosition(buffer) > 8000; }, 2000ms));
    const DWORD before = PlayPosition(buffer);
    Run("se.Play(true);");
    EXPECT_LT(PlayPosition(buffer), before);
    EXPECT_TRUE(Playing(buffer));
}

TEST_F(SoundObjectsTest, PlayWithRestartAndSetPosZeroStartAFinishedSoundAgain)
{
    ASSERT_TRUE(soundStarted_);
    Run("se <- orrery.SoundPlayer(); se.RawOpen(" + Quoted(shortWave_) + ");");
    const GX4::SoundBufferRef buffer = Engine<Orrery::SoundPlayer>("se")->GetBuffer();
    // Two ways to replay a sound that has finished: Play(true), or SetPos(0) then Play(false).
    // Each must play again from near the start, below 2000.
    const struct {
        const char* name;
        const char* again;
    } cases[] = {{"restart", "se.Play(true);"}, {"position 0, then play on", "se.SetPos(0); se.Play(false);"}};
    for (const auto& c : cases) {
        Run("se.Play(false);");
        ASSERT_TRUE(TickUntil([&] { return !Playing(buffer); }, 2000ms)) << c.name;
        Run(c.again);
        EXPECT_TRUE(Playing(buffer)) << c.name;
        EXPECT_LT(PlayPosition(buffer), 2000u) << c.name;
    }
}

TEST_F(SoundObjectsTest, FadedBackgroundMusicDiesAtTheFirstTickThatSeesItsRingStopped)
{
    ASSERT_TRUE(soundStarted_);
    Run("bgm <- orrery.StreamingSoundPlayer(); ok <- bgm.Open(" + Quoted(music_) + ", true); bgm.Play();");
    ASSERT_TRUE(Bool("ok"));
    std::weak_ptr<Orrery::StreamingSoundPlayer> observer = Engine<Orrery::StreamingSoundPlayer>("bgm");
    Tick(3);
    const auto fadeStart = Clock::now();
    // The script drops its reference once the fade begins, so the player lives only while the
    // engine keeps it for the fade.
    Run("bgm.FadeBackground(1000, 1.0); bgm = null;");
    ASSERT_FALSE(observer.expired());

    bool sawStopped = false;
    bool diedWhilePlaying = false;
    const auto end = fadeStart + 4000ms;
    while (!observer.expired() && Clock::now() < end) {
        {
            auto player = observer.lock();
            // Sampled before the tick: a tick that follows a stopped ring must free the player.
            sawStopped = player && !player->IsRingPlaying();
        }
        Tick();
        if (observer.expired() && !sawStopped) {
            // Only acceptable when the ring stopped during that very tick.
            diedWhilePlaying = Clock::now() - fadeStart < 900ms;
        }
        if (sawStopped) {
            EXPECT_TRUE(observer.expired()) << "a tick saw the ring stopped but kept the player";
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(observer.expired());
    EXPECT_FALSE(diedWhilePlaying);
    // The fade lasts 1000 ms, so the player must not be freed before 900 ms.
    EXPECT_GE(Clock::now() - fadeStart, 900ms);
}

TEST_F(SoundObjectsTest, FadeToSilenceAtOnceKeepsThePlayerWhileItsRingPlays)
{
    ASSERT_TRUE(soundStarted_);
    Run("bgm <- orrery.StreamingSoundPlayer(); bgm.Open(" + Quoted(music_) + ", true); bgm.Play();");
    std::weak_ptr<Orrery::StreamingSoundPlayer> observer = Engine<Orrery::StreamingSoundPlayer>("bgm");
    // A zero-length fade sets the volume to 0 at once, but the looped ring keeps playing, so the
    // player is kept. It is freed only at the tick after Stop.
    Run("bgm.FadeBackground(0, 1.0); bgm = null;");
    for (int i = 0; i < 20; ++i) {
        Tick();
        std::this_thread::sleep_for(10ms);
    }
    {
        auto player = observer.lock();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->GetVolume(), 0.0f);
        EXPECT_TRUE(player->IsRingPlaying());
        player->Stop();
    }
    Tick();
    EXPECT_TRUE(observer.expired());
}

TEST_F(SoundObjectsTest, StopBackgroundOnAStoppedPlayerLetsGoAtTheNextTick)
{
    ASSERT_TRUE(soundStarted_);
    // The stream is opened but never played; StopBackground frees it at the next tick, not at
    // once.
    Run("bgm <- orrery.StreamingSoundPlayer(); bgm.Open(" + Quoted(music_) + ", false);");
    std::weak_ptr<Orrery::StreamingSoundPlayer> observer = Engine<Orrery::StreamingSoundPlayer>("bgm");
    Run("bgm.StopBackground(); bgm = null;");
    EXPECT_FALSE(observer.expired());
    Tick();
    EXPECT_TRUE(observer.expired());
}

const GX4::Tools::ArchiveKeyFile& TestKey()
{
    // The key is loaded once per process. A load failure throws with the loader's message, which
    // fails the test that asked for it.
    static const GX4::Tools::ArchiveKeyFile key = [] {
        std::string error;
        auto loaded = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
        if (!loaded)
            throw std::runtime_error(error);
        return *loaded;
    }();
    return key;
}

TEST_F(SoundObjectsTest, OpenReadsArchivesRawOpenOfAStreamToo)
{
    ASSERT_TRUE(soundStarted_);
    GX4::Tools::ArchiveMember member;
    member.path = "data/bgm/packed.ogg";
    member.content = SoundTest::EncodeSegmentedTone(1, 44100, 1.0);
    GX4::Tools::ArchiveMember wave;
    wave.path = "data/se/packed.wav";
    const WAVEFORMATEX format = Tools::PcmFormat(1, 22050, 16);
    wave.content = Tools::BuildRiffWave(format, Tools::SineSamples(format, 440.0, 0.1, 8000.0));
    const std::string archive = folder_.Write(
        "test.pak", GX4::Tools::WriteArchive(TestKey(), GX4::Tools::LayOutArchive({member, wave}, TestKey().publicKey.blockSize)));
    GX4::PackageFileSystem packages;
    ASSERT_TRUE(packages.Open(archive, &TestKey().publicKey));
    // Installs the archive globally so the Open calls can find its members; it is reset at the end
    // of the test.
    GX4::SetPackageFileSystem(&packages);

    Run("bgm <- orrery.StreamingSoundPlayer(); se <- orrery.SoundPlayer();");
    const struct {
        std::string call;
        bool opened;
    } cases[] = {
        {"bgm.Open(\"data/bgm/packed.ogg\", false)", true},
        {"bgm.RawOpen(\"data/bgm/packed.ogg\", false)", true},
        {"bgm.Open(" + Quoted(music_) + ", false)", false},
        {"bgm.RawOpen(" + Quoted(music_) + ", false)", false},
        {"se.Open(\"data/se/packed.wav\")", true},
        {"se.RawOpen(\"data/se/packed.wav\")", false},
        {"se.Open(" + Quoted(shortWave_) + ")", false},
        {"se.RawOpen(" + Quoted(shortWave_) + ")", true},
    };
    // With the archive installed, a stream's Open and RawOpen both find only archive members. The
    // SoundPlayer's Open finds only archive members, and its RawOpen finds only loose files.
    for (const auto& c : cases)
        EXPECT_EQ(Bool(c.call), c.opened) << c.call;
    GX4::SetPackageFileSystem(nullptr);
}

TEST_F(SoundObjectsTest, VolumeControllerTakesOnlySoundObjectsAndListsRepeats)
{
    // A number, a table, another engine object, null and the controller itself are all rejected,
    // so the count stays 0.
    Run("vc <- orrery.VolumeController(); other <- orrery.VolumeController(); se <- orrery.SoundPlayer();"
        "vc.Add(5); vc.Add({}); vc.Add(orrery.InputState()); vc.Add(null); vc.Add(vc);");
    auto controller = Engine<Orrery::VolumeController>("vc");
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetMemberCount(), 0u);

    // Adding se twice counts twice, and se takes the controller's volume of 0.25.
    Run("vc.SetVolume(0.25); vc.Add(se); vc.Add(se);");
    EXPECT_EQ(controller->GetMemberCount(), 2u);
    EXPECT_FLOAT_EQ(Engine<Orrery::SoundPlayer>("se")->GetVolume(), 0.25f);

    // A controller inside another; the reverse would make a circle and is ignored.
    Run("other.Add(vc); vc.Add(other); other.SetVolume(0.5);");
    EXPECT_EQ(controller->GetMemberCount(), 2u);
    // other holds vc, and vc.Add(other) is ignored, so the count stays 2; se ends at 0.25 × 0.5 =
    // 0.125.
    EXPECT_FLOAT_EQ(Engine<Orrery::SoundPlayer>("se")->GetVolume(), 0.125f);
}

TEST_F(SoundObjectsTest, SetVolumeClampsToOneOnEveryClass)
{
    // Each class is tried in turn; if none matches, volume stays -1 and the check fails. Setting 2
    // clamps to 1.
    for (const char* type : {"SoundPlayer", "StreamingSoundPlayer", "VolumeController"}) {
        Run(std::string("obj <- orrery.") + type + "(); obj.SetVolume(0.5); obj.SetVolume(2);");
        float volume = -1.0f;
        if (auto player = Engine<Orrery::SoundPlayer>("obj"))
            volume = player->GetVolume();
        else if (auto stream = Engine<Orrery::StreamingSoundPlayer>("obj"))
            volume = stream->GetVolume();
        else if (auto controller = Engine<Orrery::VolumeController>("obj"))
            volume = controller->GetVolume();
        EXPECT_EQ(volume, 1.0f) << type;
    }
}

TEST_F(SoundObjectsTest, ScriptErrorsComeFromTheBindingLayer)
{
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"orrery.SoundPlayer().SetVolume(\"loud\");", "wrong type (float expected, got string)"},
        {"orrery.StreamingSoundPlayer().SetPos(\"x\");", "wrong type (integer expected, got string)"},
        {"orrery.SoundPlayer().SetVolume();", "wrong number of parameters"},
        {"orrery.StreamingSoundPlayer().Fade(1.0, 10);", "wrong number of parameters"},
        {"orrery.SoundPlayer.Open(\"a.wav\");", "this function isn't static"},
        {"orrery.StreamingSoundPlayer.RawOpen(\"a.ogg\", true);", "this function isn't static"},
        {"orrery.SoundPlayer().SetVolume(true); orrery.SoundPlayer().SetPos(1.5);", ""},
        {"orrery.SoundPlayer().Open(12); orrery.SoundPlayer().Play(\"yes\");", ""},
    };
    // ErrorOf gives the script error text. An empty expected text means the calls run without
    // error even with those argument types.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.source), c.error) << c.source;
}

}  // namespace
