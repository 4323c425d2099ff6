#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <ogg/ogg.h>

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

// Bits of a packet, least significant bit of each byte first, as the codec packs them.
class PacketBits {
public:
    PacketBits(const Bytes& bytes, std::size_t byteAt) : bytes_(bytes), bit_(byteAt * 8) {}

    std::uint32_t Read(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            if (bit_ / 8 >= bytes_.size()) {
                throw std::out_of_range("packet ends early");
            }
            value |= static_cast<std::uint32_t>(bytes_[bit_ / 8] >> (bit_ % 8) & 1) << i;
        }
        return value;
    }
    void Skip(std::uint64_t count) { bit_ += count; }
    std::size_t Position() const { return bit_; }

private:
    const Bytes& bytes_;
    std::size_t bit_;
};

// The values a lattice codebook stores: the greatest side whose power of dimensions fits in entries.
std::uint64_t LatticeSide(std::uint64_t entries, std::uint64_t dimensions)
{
    std::uint64_t side = 0;
    for (;;) {
        std::uint64_t power = 1;
        for (std::uint64_t d = 0; d < dimensions; ++d) {
            power *= side + 1;
            if (power > entries) {
                return side;
            }
        }
        ++side;
    }
}

// The stream with the first codeword of the setup header's last codebook made one bit longer, so
// the code no longer fills its tree and the decoder cannot build that book (our encoder puts the
// long blocks' residue classes there). The page checksum is set again, so only the decoder can
// tell. The setup header must sit whole in one page, as the encoder writes it.
Bytes WithIncompleteLastCodebook(Bytes file)
{
    static const char kSetup[] = "\x05vorbis";
    const auto setup = std::search(file.begin(), file.end(), kSetup, kSetup + 7);
    if (setup == file.end()) {
        throw std::runtime_error("no setup header");
    }
    PacketBits bits(file, static_cast<std::size_t>(setup - file.begin()) + 7);
    const std::uint32_t books = bits.Read(8) + 1;
    std::size_t firstLength = 0;
    for (std::uint32_t book = 0; book < books; ++book) {
        bits.Skip(24);
        const std::uint32_t dimensions = bits.Read(16);
        const std::uint32_t entries = bits.Read(24);
        if (bits.Read(1) != 0) {
            throw std::runtime_error("ordered codebook");
        }
        const bool sparse = bits.Read(1) != 0;
        firstLength = 0;
        for (std::uint32_t entry = 0; entry < entries; ++entry) {
            if (sparse && bits.Read(1) == 0) {
                continue;
            }
            if (firstLength == 0) {
                firstLength = bits.Position();
            }
            bits.Skip(5);
        }
        const std::uint32_t lookup = bits.Read(4);
        if (lookup == 1 || lookup == 2) {
            bits.Skip(64);
            const std::uint32_t valueBits = bits.Read(4) + 1;
            bits.Skip(1);
            const std::uint64_t values =
                lookup == 1 ? LatticeSide(entries, dimensions) : std::uint64_t{entries} * dimensions;
            bits.Skip(values * valueBits);
        }
    }
    PacketBits length(file, 0);
    length.Skip(firstLength);
    const std::uint32_t longer = length.Read(5) + 1;
    if (longer > 31) {
        throw std::runtime_error("codeword already at its longest");
    }
    for (int i = 0; i < 5; ++i) {
        const std::size_t bit = firstLength + static_cast<std::size_t>(i);
        file[bit / 8] = static_cast<std::uint8_t>((file[bit / 8] & ~(1u << bit % 8)) | (longer >> i & 1) << bit % 8);
    }
    const char kPage[] = "OggS";
    const auto page = std::find_end(file.begin(), setup, kPage, kPage + 4);
    const auto at = static_cast<std::size_t>(page - file.begin());
    const std::size_t segments = file[at + 26];
    ogg_page header{};
    header.header = file.data() + at;
    header.header_len = static_cast<long>(27 + segments);
    header.body = file.data() + at + 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) {
        header.body_len += file[at + 27 + i];
    }
    ogg_page_checksum_set(&header);
    return file;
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

// A setup header the decoder cannot build every codebook of opens as far as the headers go, and
// decoding it used to divide by zero: opening refuses it, and the unpatched stream still opens.
TEST(OggTest, SetupHeaderWithAnIncompleteCodebookIsRefused)
{
    const Bytes intact = Tone(1.0);
    SoundTest::TempFolder folder;
    const std::string path = folder.Write("incomplete.ogg", WithIncompleteLastCodebook(intact));
    GX4::Ogg ogg;
    const bool opened = ogg.Open(path.c_str(), nullptr);
    if (opened) {
        Bytes decoded(44100 * 4);
        GX4::ReadOgg(ogg.stream, decoded.data(), static_cast<std::uint32_t>(decoded.size()));
        GX4::ReadOggLooped(ogg.stream, decoded.data(), static_cast<std::uint32_t>(decoded.size()), 0.2, 0.5);
    }
    EXPECT_FALSE(opened);
    EXPECT_TRUE(ogg.Open(folder.Write("intact.ogg", intact).c_str(), nullptr));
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
                 {"a codebook the decoder cannot build", WithIncompleteLastCodebook(intact), false},
                 {"empty", Bytes{}, false}};
    for (const auto& c : cases) {
        const std::string path = folder.Write("x.ogg", c.file);
        EXPECT_EQ(static_cast<bool>(sound->CreateSoundBuffer(path.c_str(), nullptr)), c.buffer) << c.name;
    }
}

}  // namespace
