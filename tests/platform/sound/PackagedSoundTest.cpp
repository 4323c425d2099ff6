// Sound files read from a package archive: scrambled members at offsets other than 0, the Ogg
// callbacks seeking within the member, and loop files found beside the stream in the archive.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/files/PackageFileSystem.h"
#include "platform/sound/Sound.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/StreamingSoundPlayer.h"
#include "tests/platform/sound/SoundFixtures.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"
#include "tools/gxwa/WaveFileBuilder.h"

namespace {

// Loads the key once, on first use. If loading fails it throws runtime_error with the loader's
// message, so every test that needs the key fails there.
const GX4::Tools::ArchiveKeyFile& TestKey()
{
    static const GX4::Tools::ArchiveKeyFile key = [] {
        std::string error;
        auto loaded = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
        if (!loaded) {
            throw std::runtime_error(error);
        }
        return *loaded;
    }();
    return key;
}

// Each call draws a fresh random scrambling key, so every member is scrambled differently.
GX4::Tools::ArchiveMember Scrambled(const std::string& path, const std::vector<std::uint8_t>& content)
{
    GX4::Tools::ArchiveMember member;
    member.path = path;
    member.content = content;
    member.scramblingKey = GX4::Tools::RandomScramblingKey();
    return member;
}

class PackagedSoundTest : public ::testing::Test {
protected:
    PackagedSoundTest()
    {
        // The dummy SDL driver lets the sound object initialize without an audio device. Clearing
        // VIREO_SOUND_WAV keeps output from being rendered to a file.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("VIREO_SOUND_WAV");
        const WAVEFORMATEX format = Tools::PcmFormat(1, 22050, 16);
        // The raw tone is kept so the static-sound test can compare the descrambled buffer with it
        // byte for byte.
        toneSamples_ = Tools::SineSamples(format, 700.0, 0.2, 12000.0);
        const std::vector<GX4::Tools::ArchiveMember> members = {
            Scrambled("data/padding.bin", std::vector<std::uint8_t>(12345, 0x42)),
            Scrambled("data/se/tone.gxwa", Tools::BuildPackedWave(format, toneSamples_, 3)),
            Scrambled("data/bgm/music.ogg", SoundTest::EncodeSegmentedTone(1, 44100, 4.0)),
            Scrambled("data/bgm/music.sfl", SoundTest::BuildLoopFile(44100, 88200)),
        };
        const std::string archive = folder_.Path("test.pak");
        // The layout uses the key's block size, and the archive is then written with the same key
        // that Open checks it against below.
        folder_.Write("test.pak", GX4::Tools::WriteArchive(
                                      TestKey(), GX4::Tools::LayOutArchive(members, TestKey().publicKey.blockSize)));
        // A loose file of the same name must not be read while archives are in use.
        std::filesystem::create_directories(folder_.Path("data/se"));
        folder_.Write("data/se/loose.gxwa", Tools::BuildPackedWave(format, toneSamples_));
        // The result is stored rather than asserted, because a constructor cannot use ASSERT. Each
        // test asserts opened_ first.
        opened_ = fileSystem_.Open(archive, &TestKey().publicKey);
        GX4::SetPackageFileSystem(&fileSystem_);
        sound_ = GX4::CreateSound();
        sound_->Initialize(nullptr);
    }

    // Clears the global pointer so it does not outlive fileSystem_, which is destroyed after this
    // body runs.
    ~PackagedSoundTest() override { GX4::SetPackageFileSystem(nullptr); }

    SoundTest::TempFolder folder_;
    std::vector<std::uint8_t> toneSamples_;
    GX4::PackageFileSystem fileSystem_;
    bool opened_ = false;
    // Declared after fileSystem_, so the sound object is destroyed before the file system it may
    // read from.
    std::shared_ptr<GX4::ISound> sound_;
};

TEST_F(PackagedSoundTest, StaticSoundsComeDescrambledFromTheArchiveOnly)
{
    ASSERT_TRUE(opened_);
    GX4::SoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, "data/se/tone.gxwa", &fileSystem_));
    void* audio = nullptr;
    DWORD bytes = 0;
    // DSBLOCK_ENTIREBUFFER locks the whole buffer, so bytes is its full size.
    ASSERT_EQ(player.GetBuffer()->Get()->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(bytes, toneSamples_.size());
    EXPECT_EQ(std::memcmp(audio, toneSamples_.data(), bytes), 0);
    player.GetBuffer()->Get()->Unlock(audio, bytes, nullptr, 0);

    const std::string loosePath = folder_.Path("data/se/loose.gxwa");
    // The same name resolves only inside the archive, and the loose file is not there. Opening the
    // loose file by its full path with no file system succeeds.
    EXPECT_FALSE(player.Open(sound_, "data/se/loose.gxwa", &fileSystem_));
    EXPECT_TRUE(player.Open(sound_, loosePath.c_str(), nullptr));
}

TEST_F(PackagedSoundTest, StreamsSeekWithinTheirMemberAndFindTheirLoopFile)
{
    ASSERT_TRUE(opened_);
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, "data/bgm/music.ogg", true));
    const auto& core = player.GetCore();
    // Decode on from the block that Open filled, as the refill would, and listen at 3.25 s of
    // output: 0.25 s past the loop end, so 0.25 s past the loop start (segment 12).
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(44100 * 2 * 3.5));
    // Open has already decoded the first block, so decoding resumes at that offset. The buffer
    // holds 3.5 s of mono 16-bit audio: 44100 × 2 × 3.5 = 308700 bytes.
    const std::size_t firstBlock = core->blockBytes;
    for (std::size_t at = firstBlock; at < pcm.size(); at += 4096) {
        // The last piece is cut to the bytes remaining in the buffer.
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(4096, pcm.size() - at));
        core->decode(core->stream.stream, pcm.data() + at, size);
    }
    SoundTest::Capture heard;
    heard.rate = 44100;
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        // Joins two bytes, low byte first, into a signed 16-bit sample and scales it by 1/32768.
        heard.left.push_back(static_cast<float>(static_cast<std::int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8)) / 32768.0f);
    }
    // The window is 2646 frames, 60 ms at 44.1 kHz. At 2.55 s the stream has not yet jumped, and
    // at 3.22 s it is playing again from the loop start.
    EXPECT_NEAR(heard.Frequency(static_cast<std::size_t>(44100 * 2.55), 2646), SoundTest::SegmentFrequency(25), 35.0);
    EXPECT_NEAR(heard.Frequency(static_cast<std::size_t>(44100 * 3.22), 2646), SoundTest::SegmentFrequency(12), 35.0);

    player.SetPos(2500);
    // A name absent from the archive does not open.
    EXPECT_FALSE(player.Open(sound_, "data/bgm/missing.ogg", false));
}

}  // namespace
