/*
 * Exercises the reader for archive members, which opens a member through a PackageFileSystem and
 * hands back its descrambled bytes. The fixture writes one archive with four members: a big one
 * just over three 64 KiB buffers, 100 bytes, an empty member, and length-prefixed strings. It
 * opens the archive by bare name from its own folder. The tests check that chunk size, destination
 * alignment, start position and concurrent readers all give the same bytes. They also check that
 * reads and seeks are held to the member, and cover hashes, loose files, the length-prefixed
 * string reader and the process-wide file system pointer.
 */
#include "core/files/PackageFileReader.h"

#include "core/files/LittleEndian.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/PathHash.h"
#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Fixture::Bytes;
using Fixture::Member;
using Fixture::TestKey;

// Joins the parts in the given order.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The stated length is stored independently of the text, so a string can claim more bytes than it
// holds.
Bytes LengthPrefixed(const std::string& text, std::uint32_t statedLength)
{
    Bytes bytes(4 + text.size());
    GX4::StoreU32(bytes.data(), statedLength);
    std::copy(text.begin(), text.end(), bytes.begin() + 4);
    return bytes;
}

class PackageFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes around the 64 KiB buffer; the small member sits behind the big one.
        big = Fixture::PseudoRandomBytes(3 * 65536 + 1234, 11);
        hundred = Fixture::PseudoRandomBytes(100, 12);
        // strings.bin holds "hello" with its true length, an empty string, then "xy" claiming 1000
        // bytes.
        Fixture::WriteArchive(folder.File("a.pak"),
                              {Member("data/big.bin", big), Member("data/hundred.bin", hundred), Member("data/empty", Bytes{}),
                               Member("data/strings.bin", Concat({LengthPrefixed("hello", 5), LengthPrefixed("", 0),
                                                                  LengthPrefixed("xy", 1000)}))});
        // Opened by its bare name, as start-up does; members are read after the directory changed back.
        Fixture::CurrentDirectory here(folder.Path());
        // The archive is opened while the temporary folder is current. CurrentDirectory restores
        // the old directory when SetUp returns.
        ASSERT_TRUE(archives.Open("a.pak", &TestKey().publicKey));
    }

    Bytes ReadInChunks(const char* path, std::uint32_t chunk)
    {
        GX4::PackageFileReader reader;
        EXPECT_TRUE(reader.OpenFromPackage(path, &archives));
        Bytes all;
        Bytes piece(chunk);
        // A member read that comes up short still returns true, with LastCount below the chunk
        // size. Only a read that yields nothing returns false, which ends the loop and leaves
        // LastCount at 0.
        while (reader.Read(piece.data(), chunk))
            all.insert(all.end(), piece.begin(), piece.begin() + reader.LastCount());
        EXPECT_EQ(reader.LastCount(), 0u);
        return all;
    }

    Fixture::TempFolder folder;
    GX4::PackageFileSystem archives;
    Bytes big, hundred;
};

TEST_F(PackageFileReaderTest, AnyChunkSizeGivesTheSameBytes)
{
    // The sizes straddle the 65,536-byte buffer and the member size of 196,608 + 1,234 = 197,842.
    // 200,000 and 262,144 ask for more than the member holds.
    for (std::uint32_t chunk : {1u, 3u, 4096u, 65535u, 65536u, 65537u, 200000u, 4u * 65536u}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(ReadInChunks("data/big.bin", chunk), big);
    }
}

TEST_F(PackageFileReaderTest, DestinationsAtAnyAddressAndStartsAtAnyKeyPhaseGetTheSameBytes)
{
    // The descrambler lines its stores up with 64-byte blocks of the destination, so the key
    // phase of the first whole block depends on the address as well as on the position.
    Bytes storage(100000 + 128);
    const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
    // aligned is the first 64-byte-aligned address in storage. The 128 spare bytes cover that
    // offset plus a shift of up to 63 beyond a 100,000-byte chunk.
    std::uint8_t* aligned = storage.data() + ((64 - base % 64) % 64);
    for (std::uint32_t chunk : {5u, 100u, 4096u + 7u, 65536u + 5u, 100000u}) {
        // Large chunks sample every seventh shift instead of all 64.
        for (std::uint32_t shift = 0; shift < 64; shift += chunk > 4096 ? 7 : 1) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << " shift " << shift);
            GX4::PackageFileReader reader;
            ASSERT_TRUE(reader.OpenFromPackage("data/big.bin", &archives));
            // Three times the shift moves the start by 0 to 189 bytes, so the file position and
            // the destination address vary the key phase separately.
            const std::uint32_t start = shift * 3;
            reader.Seek(static_cast<std::int32_t>(start), 0);
            std::uint8_t* destination = aligned + shift;
            std::fill(destination, destination + chunk, std::uint8_t{0});
            ASSERT_TRUE(reader.Read(destination, chunk));
            ASSERT_EQ(reader.LastCount(), chunk);
            EXPECT_TRUE(std::equal(destination, destination + chunk, big.begin() + start));
            // A second read continues from a buffered or direct position of another phase.
            ASSERT_TRUE(reader.Read(destination, chunk));
            EXPECT_TRUE(std::equal(destination, destination + reader.LastCount(), big.begin() + start + chunk));
        }
    }
}

TEST_F(PackageFileReaderTest, ReadersOnSeveralThreadsEachKeepTheirPlace)
{
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = ReadInChunks("data/big.bin", static_cast<std::uint32_t>(1000 + 4093 * t)); });
    for (std::thread& thread : threads)
        thread.join();
    for (const Bytes& result : results)
        EXPECT_EQ(result, big);
}

TEST_F(PackageFileReaderTest, ReadsAreClampedToTheMember)
{
    GX4::PackageFileReader reader;
    ASSERT_TRUE(reader.OpenFromPackage("data/hundred.bin", &archives));
    EXPECT_EQ(reader.GetSize(), 100u);
    Bytes buffer(200, 0xEE);
    ASSERT_TRUE(reader.Read(buffer.data(), 96));
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // The 0xEE fill shows that nothing is written beyond the 4 bytes left in the member.
    EXPECT_TRUE(reader.Read(buffer.data(), 10));
    EXPECT_EQ(reader.LastCount(), 4u);
    EXPECT_TRUE(std::equal(hundred.begin() + 96, hundred.end(), buffer.begin()));
    EXPECT_EQ(buffer[4], 0xEE);
    EXPECT_EQ(reader.GetPosition(), 100u);
    // Once at the end, a read returns false with a count of zero.
    EXPECT_FALSE(reader.Read(buffer.data(), 1));
    EXPECT_EQ(reader.LastCount(), 0u);

    GX4::PackageFileReader empty;
    ASSERT_TRUE(empty.OpenFromPackage("data/empty", &archives));
    EXPECT_FALSE(empty.Read(buffer.data(), 10));
    EXPECT_EQ(empty.LastCount(), 0u);
}

TEST_F(PackageFileReaderTest, SeeksWithinTheMember)
{
    GX4::PackageFileReader reader;
    ASSERT_TRUE(reader.OpenFromPackage("data/hundred.bin", &archives));
    // Seek returns a position in the archive file, so it equals the member's offset plus the
    // position. GetPosition stays relative to the member.
    const std::uint32_t memberStart = archives.FindEntry("data/hundred.bin")->offset;
    Bytes buffer(4);

    EXPECT_EQ(reader.Seek(-4, 2), memberStart + 96);
    EXPECT_EQ(reader.GetPosition(), 96u);
    ASSERT_TRUE(reader.Read(buffer.data(), 4));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), hundred.begin() + 96));

    EXPECT_EQ(reader.Seek(10, 0), memberStart + 10);
    ASSERT_TRUE(reader.Read(buffer.data(), 4));  // buffered now, the file runs ahead
    // After the read the position is 14, and the file itself is further ahead. Landing on 7 shows
    // that relative seeks count from the bytes handed out, not from the file's own position.
    EXPECT_EQ(reader.Seek(-7, 1), memberStart + 7);
    ASSERT_TRUE(reader.Read(buffer.data(), 4));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), hundred.begin() + 7));

    // Whence 3 is not accepted. The call returns 0xFFFFFFFF and the position stays at 11 (7 + 4).
    EXPECT_EQ(reader.Seek(0, 3), 0xFFFFFFFFu);
    EXPECT_EQ(reader.GetPosition(), 11u);
    // The results of these seeks go unchecked. Either way, a read from past the end or from before
    // the start gets nothing.
    reader.Seek(150, 0);
    EXPECT_FALSE(reader.Read(buffer.data(), 1));
    reader.Seek(-200, 1);
    EXPECT_FALSE(reader.Read(buffer.data(), 1));
}

TEST_F(PackageFileReaderTest, HashesAndOpenFailures)
{
    GX4::PackageFileReader reader;
    ASSERT_TRUE(reader.OpenFromPackageString("data/big.bin", &archives));
    // The content hash kept in the index matches a hash of the plain bytes. ComputeHash returns
    // the same value without moving the position.
    EXPECT_EQ(reader.GetPathHash(), GX4::HashPath(std::string("data/big.bin")));
    EXPECT_EQ(reader.GetContentHash(), GX4::HashBytes(big.data(), big.data() + big.size()));
    Bytes first(10);
    ASSERT_TRUE(reader.Read(first.data(), 10));
    EXPECT_EQ(reader.ComputeHash(), reader.GetContentHash());
    EXPECT_EQ(reader.GetPosition(), 10u);

    EXPECT_FALSE(reader.OpenFromPackage("data/missing.bin", &archives));
    EXPECT_FALSE(reader.OpenFromPackage(nullptr, &archives));
    // Archive members are never looked for on the disk, nor loose files in the archives.
    Fixture::WriteFile(folder.File("loose.bin"), hundred);
    EXPECT_FALSE(reader.OpenFromPackage(folder.File("loose.bin").c_str(), &archives));
    // Without a file system an archive name cannot be found.
    EXPECT_FALSE(reader.OpenFromPackage("data/hundred.bin", nullptr));
}

TEST_F(PackageFileReaderTest, LooseFileReadsUnchanged)
{
    const std::string path = folder.File("copy.bin");
    Fixture::WriteFile(path, hundred);
    GX4::PackageFileReader reader;
    // With no file system the name is opened as a loose disk file, its bytes pass through
    // unchanged, and its path hash comes from HashFilePath.
    ASSERT_TRUE(reader.OpenFromPackage(path.c_str(), nullptr));
    EXPECT_EQ(reader.GetSize(), 100u);
    EXPECT_EQ(reader.GetPathHash(), GX4::HashFilePath(path.c_str()));
    Bytes buffer(100);
    ASSERT_TRUE(reader.Read(buffer.data(), 100));
    EXPECT_EQ(buffer, hundred);
    EXPECT_EQ(reader.GetContentHash(), GX4::HashBytes(hundred.data(), hundred.data() + 100));
    // For a loose file Seek returns a plain file position: 100 − 4.
    EXPECT_EQ(reader.Seek(-4, 2), 96u);
}

TEST_F(PackageFileReaderTest, LengthPrefixedStrings)
{
    GX4::PackageFileReader reader;
    ASSERT_TRUE(reader.OpenFromPackage("data/strings.bin", &archives));
    std::string text = "stale";
    // The string reader takes a 32-bit length, then that many bytes of text, replacing the old
    // contents.
    EXPECT_TRUE(GX4::ReadScrambledString(text, reader));
    EXPECT_EQ(text, "hello");
    text = "stale";
    EXPECT_FALSE(GX4::ReadScrambledString(text, reader));  // a zero-length read reports false
    EXPECT_EQ(text, "");
    // A length beyond the member is refused rather than sizing the string from it.
    text = "stale";
    EXPECT_FALSE(GX4::ReadScrambledString(text, reader));
    // The string is emptied even when the length is refused.
    EXPECT_EQ(text, "");
}

TEST_F(PackageFileReaderTest, ProcessWideEntryOpen)
{
    GX4::PackageFileReader reader;
    // The published pointer is cleared again right after use, because PublishedPointer expects to
    // find it null.
    GX4::SetPackageFileSystem(&archives);
    EXPECT_TRUE(GX4::PackageFileReader::OpenEntry("data/hundred.bin", GX4::GetPackageFileSystem(), reader));
    GX4::SetPackageFileSystem(nullptr);
    EXPECT_EQ(reader.GetSize(), 100u);
}

}  // namespace
