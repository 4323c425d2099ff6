// Sounds sox and oggenc wrote, read by the program and compared sample for sample with the
// tools' own decodes: wave files with the chunks sox writes, Ogg Vorbis of one to eight channels
// decoded whole, streamed through the ring, and held in a sound buffer; then each channel of
// multichannel files played through the mixer, heard on its own side.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/dsound/SoundDevice.h"
#include "host/dsound/SoundMixer.h"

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
        if (buffer && buffer->Get() != nullptr &&
            SUCCEEDED(buffer->Get()->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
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

// Held whole in a buffer: the samples and nothing after them.
TEST_P(OggCorpusTest, PlaysWholeFromASoundBuffer)
{
    const Bytes tool = ToolDecode();
    const GX4::SoundBufferRef buffer = sound_->CreateSoundBuffer(Path().c_str(), nullptr);
    ASSERT_TRUE(buffer && buffer->Get() != nullptr);
    const Bytes held = BufferBytes(buffer);
    ASSERT_EQ(held.size(), tool.size());
    EXPECT_TRUE(held == tool);
}

INSTANTIATE_TEST_SUITE_P(OneToEightChannels, OggCorpusTest, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Channels";
                         });

// A buffer is as long as the samples that decode, not as the stream claims: a last page that
// overstates its position leaves no silence at the end. A chain of links of one format plays
// whole; a chain whose second link changes rate and channels is refused, whole and streamed.
TEST_F(SoundCorpusTest, HeldWholeAsLongAsTheSamplesThatDecode)
{
    for (const char* name : {"overstated", "chain-same"}) {
        const std::string path = Corpus::File(std::string("playback/") + name + ".ogg").string();
        const Bytes tool = Corpus::Bytes(Corpus::File(std::string("playback/") + name + ".raw"));
        ASSERT_FALSE(tool.empty()) << name;
        const GX4::SoundBufferRef buffer = sound_->CreateSoundBuffer(path.c_str(), nullptr);
        ASSERT_TRUE(buffer && buffer->Get() != nullptr) << name;
        const Bytes held = BufferBytes(buffer);
        EXPECT_EQ(held.size(), tool.size()) << name;
        EXPECT_TRUE(held == tool) << name;
    }
    const std::string mixed = Corpus::File("playback/chain-mixed.ogg").string();
    EXPECT_FALSE(sound_->CreateSoundBuffer(mixed.c_str(), nullptr));
    GX4::StreamingSoundPlayer player;
    EXPECT_FALSE(player.Open(sound_, mixed.c_str(), false));
}

// Where each speaker is heard: centre and surrounds at -3 dB, LFE not at all.
struct SideGains {
    double left;
    double right;
};

SideGains HeardAt(std::string_view speaker)
{
    constexpr double kHalfPower = 0.70710678;
    if (speaker == "FL")
        return {1.0, 0.0};
    if (speaker == "FR")
        return {0.0, 1.0};
    if (speaker == "FC" || speaker == "BC")
        return {kHalfPower, kHalfPower};
    if (speaker == "BL" || speaker == "SL")
        return {kHalfPower, 0.0};
    if (speaker == "BR" || speaker == "SR")
        return {0.0, kHalfPower};
    return {0.0, 0.0};  // LFE
}

// The speakers of a wave file's channels, in the order sox writes them and oggenc reads them.
const std::vector<std::vector<std::string_view>> kWaveSpeakers = {
    {}, {}, {},
    {"FL", "FR", "FC"},
    {"FL", "FR", "BL", "BR"},
    {"FL", "FR", "FC", "BL", "BR"},
    {"FL", "FR", "FC", "LFE", "BL", "BR"},
    {"FL", "FR", "FC", "LFE", "BC", "SL", "SR"},
    {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"},
};

// Plays 16-bit samples of the given channels at 22,050 Hz through a mixer turned by hand and
// returns the root mean square of the left and right output over the tone's middle.
SideGains PlayedLevels(const Bytes& samples, std::uint16_t channels)
{
    constexpr std::uint32_t kOutputRate = 48000;
    auto mixer = std::make_shared<Host::SoundMixer>(kOutputRate, 480);
    IDirectSound8* device = new Host::SoundDevice(mixer, nullptr);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    DSBUFFERDESC desc{};
    desc.dwSize = 36;  // the structure's size on the platform it comes from
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = static_cast<DWORD>(samples.size());
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    SideGains levels{-1.0, -1.0};
    if (device->CreateSoundBuffer(&desc, &buffer, nullptr) == DS_OK) {
        void* audio = nullptr;
        DWORD bytes = 0;
        if (buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) == DS_OK) {
            std::memcpy(audio, samples.data(), bytes);
            buffer->Unlock(audio, bytes, nullptr, 0);
        }
        buffer->Play(0, 0, 0);
        // The tone lasts 0.3 s; measure from 0.05 s to 0.25 s.
        std::vector<std::int16_t> out(2 * kOutputRate / 4);
        mixer->Mix(out.data(), out.size() / 2);
        double left = 0.0, right = 0.0;
        const std::size_t from = kOutputRate / 20, frames = kOutputRate / 5;
        for (std::size_t frame = from; frame < from + frames; ++frame) {
            left += std::pow(out[2 * frame] / 32768.0, 2);
            right += std::pow(out[2 * frame + 1] / 32768.0, 2);
        }
        levels = {std::sqrt(left / frames), std::sqrt(right / frames)};
        buffer->Release();
    }
    device->Release();
    return levels;
}

// One channel sounding at a time, for 3 to 8 channel files: Ogg held whole and streamed, and
// plain PCM wave files. Each is heard on its speaker's side, as loud as a stereo fold-down.
TEST_F(SoundCorpusTest, EachChannelIsHeardOnItsSpeakersSide)
{
    const double toneLevel = 0.5 / std::sqrt(2.0);  // the tone's half-scale sine
    const double tolerance = toneLevel * 0.06;      // about 0.5 dB
    for (std::uint16_t channels = 3; channels <= 8; ++channels) {
        for (std::uint16_t sounding = 1; sounding <= channels; ++sounding) {
            const std::string name = "playback/side-" + std::to_string(channels) + "-" + std::to_string(sounding);
            const std::string ogg = Corpus::File(name + ".ogg").string();
            const std::string wave = Corpus::File(name + ".wav").string();
            GX4::StreamingSoundPlayer player;
            ASSERT_TRUE(player.Open(sound_, ogg.c_str(), false)) << name;
            const struct {
                const char* kind;
                Bytes samples;
            } played[] = {{"ogg held whole", BufferBytes(sound_->CreateSoundBuffer(ogg.c_str(), nullptr))},
                          {"ogg streamed", SoundTest::DrainRing(player)},
                          {"wave", BufferBytes(sound_->CreateSoundBuffer(wave.c_str(), nullptr))}};
            const std::string_view speaker = kWaveSpeakers[channels][sounding - 1];
            const SideGains expected = HeardAt(speaker);
            for (const auto& source : played) {
                ASSERT_FALSE(source.samples.empty()) << name << " " << source.kind;
                const SideGains heard = PlayedLevels(source.samples, channels);
                EXPECT_NEAR(heard.left, toneLevel * expected.left, tolerance)
                    << name << " " << source.kind << " " << speaker << " left";
                EXPECT_NEAR(heard.right, toneLevel * expected.right, tolerance)
                    << name << " " << source.kind << " " << speaker << " right";
            }
        }
    }
}

}  // namespace
