#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/sound/Ogg.h"
#include "platform/sound/Sound.h"
#include "tests/platform/sound/SoundFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Tone(double seconds)
{
    return SoundTest::EncodeOgg(2, 44100, static_cast<std::size_t>(seconds * 44100), [](std::size_t f, int c) {
        return static_cast<float>(0.3 * std::sin(2.0 * M_PI * (500.0 + 200.0 * c) * static_cast<double>(f) / 44100.0));
    });
}

// Damaged streams: the decoder reports holes or errors midway; the decode must neither move
// backwards nor write outside its destination, and must end.
TEST(OggTest, DamagedStreamsDecodeWithinTheirDestination)
{
    const Bytes intact = Tone(2.0);
    auto flipped = [&intact](double where, std::size_t count) {
        Bytes bytes = intact;
        const auto at = static_cast<std::size_t>(where * static_cast<double>(bytes.size()));
        for (std::size_t i = at; i < at + count && i < bytes.size(); ++i) {
            bytes[i] ^= 0x5A;
        }
        return bytes;
    };
    auto cut = [&intact](double where) {
        return Bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(where * static_cast<double>(intact.size())));
    };
    auto pageDropped = [&intact]() {
        std::vector<std::size_t> pages;
        for (std::size_t i = 0; i + 4 <= intact.size(); ++i) {
            if (std::equal(intact.begin() + static_cast<std::ptrdiff_t>(i), intact.begin() + static_cast<std::ptrdiff_t>(i) + 4, "OggS")) {
                pages.push_back(i);
            }
        }
        const std::size_t middle = pages.size() / 2;
        Bytes bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(pages[middle]));
        bytes.insert(bytes.end(), intact.begin() + static_cast<std::ptrdiff_t>(pages[middle + 1]), intact.end());
        return bytes;
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {{"a page dropped", pageDropped()},
                 {"bytes flipped at 40%", flipped(0.4, 64)},
                 {"bytes flipped at 60% and 61%", flipped(0.6, 3000)},
                 {"cut at half", cut(0.5)},
                 {"page headers broken", flipped(0.3, 20000)}};
    SoundTest::TempFolder folder;
    constexpr std::size_t kGuard = 64;
    constexpr std::uint32_t kSize = 44100 * 4 * 3;
    for (const auto& c : cases) {
        const std::string path = folder.Write("damaged.ogg", c.file);
        GX4::Ogg ogg;
        if (!ogg.Open(path.c_str(), nullptr)) {
            continue;  // damage the decoder cannot open past is a clean failure
        }
        Bytes memory(kSize + 2 * kGuard, 0xC3);
        const std::uint32_t decoded = GX4::ReadOgg(ogg.stream, memory.data() + kGuard, kSize);
        EXPECT_LE(decoded, kSize) << c.name;
        for (std::size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(memory[i], 0xC3) << c.name;
            ASSERT_EQ(memory[kGuard + kSize + i], 0xC3) << c.name;
        }
        ov_time_seek(&ogg.stream, 0.0);
        // A stream that yields nothing even from its start ends the looped decode too.
        EXPECT_LE(GX4::ReadOggLooped(ogg.stream, memory.data() + kGuard, kSize, 0.5, 1.5), kSize) << c.name;
        EXPECT_EQ(memory[kGuard + kSize], 0xC3) << c.name;
    }
}

TEST(OggTest, DamagedStreamsStillMakeStaticBuffersOrNone)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VIREO_SOUND_WAV");
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    ASSERT_TRUE(sound->Initialize(nullptr));
    const Bytes intact = Tone(1.0);
    SoundTest::TempFolder folder;
    const struct {
        const char* name;
        Bytes file;
        bool buffer;
    } cases[] = {{"intact", intact, true},
                 // The decoder finds no length in a stream cut short: no buffer.
                 {"cut short", Bytes(intact.begin(), intact.begin() + intact.size() / 2), false},
                 {"headers only", Bytes(intact.begin(), intact.begin() + 60), false},
                 {"empty", Bytes{}, false}};
    for (const auto& c : cases) {
        const std::string path = folder.Write("x.ogg", c.file);
        EXPECT_EQ(static_cast<bool>(sound->CreateSoundBuffer(path.c_str(), nullptr)), c.buffer) << c.name;
    }
}

}  // namespace
