// Sounds sox and oggenc wrote, read by the program and compared sample for sample with the
// tools' own decodes: wave files with the chunks sox writes, Ogg Vorbis of one to eight channels
// decoded whole, streamed through the ring, and held in a sound buffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/Sound.h"
#include "platform/sound/StreamingSoundPlayer.h"
#include "platform/sound/WaveReader.h"
#include "tests/corpus/Corpus.h"
#include "tests/platform/sound/SoundFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct WaveCase {
    const char* name;
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint16_t bits;
    bool plays;
};

class SoundCorpusTest : public ::testing::Test {
protected:
    SoundCorpusTest() : sound_(SoundTest::SilentSound()) {}

    // The bytes of a whole-file sound buffer.
    static Bytes BufferBytes(const GX4::SoundBufferRef& buffer)
    {
        void* audio = nullptr;
        DWORD bytes = 0;
        Bytes copy;
        if (SUCCEEDED(buffer->Get()->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
            copy.assign(static_cast<const std::uint8_t*>(audio), static_cast<const std::uint8_t*>(audio) + bytes);
            buffer->Get()->Unlock(audio, bytes, nullptr, 0);
        }
        return copy;
    }

    std::shared_ptr<GX4::ISound> sound_;
};

// Chunks sox writes (a fact chunk between format and data, RIFF's pad byte after odd data) are
// read past; the samples are sox's own. Formats other than 8- or 16-bit PCM read as wave files
// but no buffer plays them.
TEST_F(SoundCorpusTest, WaveFilesHoldTheToolsSamples)
{
    for (const WaveCase& c : {WaveCase{"wav-16-stereo", 1, 2, 22050, 16, true},
                              WaveCase{"wav-8-mono-odd", 1, 1, 11025, 8, true},
                              WaveCase{"wav-16-3ch-extensible-fact", 0xFFFE, 3, 22050, 16, false},
                              WaveCase{"wav-float-fact", 3, 1, 22050, 32, false}}) {
        const std::string path = Corpus::File(std::string("sounds/") + c.name + ".wav").string();
        const Bytes samples = Corpus::Bytes(Corpus::File(std::string("sounds/") + c.name + ".raw"));
        ASSERT_FALSE(samples.empty()) << c.name;
        GX4::WaveData record;
        ASSERT_TRUE(GX4::ReadWave(path.c_str(), nullptr, record)) << c.name;
        EXPECT_EQ(record.format.wFormatTag, c.formatTag) << c.name;
        EXPECT_EQ(record.format.nChannels, c.channels) << c.name;
        EXPECT_EQ(record.format.nSamplesPerSec, c.rate) << c.name;
        EXPECT_EQ(record.format.wBitsPerSample, c.bits) << c.name;
        ASSERT_EQ(record.dataSize, samples.size()) << c.name;
        EXPECT_EQ(std::memcmp(record.data.get(), samples.data(), samples.size()), 0) << c.name;

        const GX4::SoundBufferRef buffer = sound_->CreateSoundBuffer(path.c_str(), nullptr);
        EXPECT_EQ(buffer != nullptr && buffer->Get() != nullptr, c.plays) << c.name;
        if (c.plays && buffer) {
            EXPECT_TRUE(BufferBytes(buffer) == samples) << c.name;
        }
    }
}

class OggCorpusTest : public SoundCorpusTest, public ::testing::WithParamInterface<int> {
protected:
    std::string Path() const { return Corpus::File("sounds/ogg-" + std::to_string(GetParam()) + ".ogg").string(); }
    Bytes ToolDecode() const { return Corpus::Bytes(Corpus::File("sounds/ogg-" + std::to_string(GetParam()) + ".raw")); }
};

TEST_P(OggCorpusTest, DecodesAsOggdecDoes)
{
    const Bytes tool = ToolDecode();
    ASSERT_GT(tool.size(), GX4::StreamingSoundPlayer::kRingBytes);
    EXPECT_TRUE(SoundTest::DecodeWholeOgg(Path()) == tool);
}

TEST_P(OggCorpusTest, StreamsTheWholeFile)
{
    const Bytes tool = ToolDecode();
    GX4::StreamingSoundPlayer player;
    ASSERT_TRUE(player.Open(sound_, Path().c_str(), false));
    const Bytes streamed = SoundTest::DrainRing(player);
    ASSERT_EQ(streamed.size(), tool.size());
    EXPECT_TRUE(streamed == tool);
}

// Held whole in a buffer: the samples, then at most a frame's worth of silence that rounding
// the stream's length up leaves.
TEST_P(OggCorpusTest, PlaysWholeFromASoundBuffer)
{
    const Bytes tool = ToolDecode();
    const GX4::SoundBufferRef buffer = sound_->CreateSoundBuffer(Path().c_str(), nullptr);
    ASSERT_TRUE(buffer && buffer->Get() != nullptr);
    const Bytes held = BufferBytes(buffer);
    ASSERT_GE(held.size(), tool.size());
    EXPECT_LT(held.size() - tool.size(), 2u * GetParam());
    EXPECT_TRUE(std::equal(tool.begin(), tool.end(), held.begin()));
    for (std::size_t at = tool.size(); at < held.size(); ++at)
        EXPECT_EQ(held[at], 0) << at;
}

INSTANTIATE_TEST_SUITE_P(OneToEightChannels, OggCorpusTest, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Channels";
                         });

}  // namespace
