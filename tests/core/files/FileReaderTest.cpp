/*
 * Tests the buffered disk reader and the writer against real files in a temporary folder. Tests
 * swap entries of the table returned by GetFileApi() to watch read sizes and close calls, and put
 * the real functions back afterwards. Each fixture writes 200,000 pseudo-random bytes. The reader
 * tests check buffering, short reads, position, seeks, hashing, reopening and failures. The writer
 * test checks writing over bytes in place and emptying the file on reopen.
 */
#include "core/files/FileReader.h"

#include "core/files/FileWriter.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PathHash.h"
#include "tests/core/files/ArchiveFixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using Fixture::Bytes;

// Records the counts the reader asks the file for, and puts the real function back afterwards.
class ReadSpy {
public:
    // saved_ is initialised before the hook is installed, so the wrapper can forward to the real
    // function. The lambda captures this, so the spy must stay where it was constructed while it
    // is installed.
    ReadSpy() : saved_(GX4::GetFileApi().ReadBytes)
    {
        GX4::GetFileApi().ReadBytes = [this](GX4::FileHandle handle, void* buffer, std::uint32_t count,
                                             std::uint32_t* bytesRead) {
            requests.push_back(count);
            return saved_(handle, buffer, count, bytesRead);
        };
    }
    // Restoring in the destructor also un-hooks when a failed ASSERT leaves the test early.
    ~ReadSpy() { GX4::GetFileApi().ReadBytes = saved_; }

    std::vector<std::uint32_t> requests;

private:
    decltype(GX4::FileApi::ReadBytes) saved_;
};

class FileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = Fixture::PseudoRandomBytes(200000, 3);
        path = folder.File("plain.bin");
        Fixture::WriteFile(path, content);
    }

    Fixture::TempFolder folder;
    Bytes content;
    std::string path;
};

TEST_F(FileReaderTest, BufferedReadsAroundTheBufferSize)
{
    GX4::FileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    // The spy is installed after Open, so it records only the reads made by the Read calls below.
    ReadSpy spy;
    Bytes buffer(3 * 65536);
    ASSERT_TRUE(reader.Read(buffer.data(), 10));  // fills the buffer
    // 65,536 bytes after 10 were consumed: the buffered rest, then 10 through a refill.
    ASSERT_TRUE(reader.Read(buffer.data(), 65536));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 65536, content.begin() + 10));
    // The first 65,536 comes from the fill done by the 10-byte read. The second comes from the
    // refill that supplied the last 10 bytes.
    EXPECT_EQ(spy.requests, (std::vector<std::uint32_t>{65536, 65536}));
    // Still wanting 65,536 or more after the buffered rest: straight from the file.
    spy.requests.clear();
    // 65,526 is what the refill left buffered (65,536 − 10). The extra 65,536 is a whole buffer's
    // worth, so it is fetched in one direct request rather than through the buffer.
    ASSERT_TRUE(reader.Read(buffer.data(), 65526 + 65536));
    EXPECT_EQ(spy.requests, (std::vector<std::uint32_t>{65536}));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 65526 + 65536, content.begin() + 65546));
    // 65,546 + 65,526 + 65,536 = 196,608, which is exactly three buffers.
    EXPECT_EQ(reader.GetPosition(), 65546u + 65526u + 65536u);
}

TEST_F(FileReaderTest, ReadingPastTheEndReportsTheShorterCount)
{
    GX4::FileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    // Whence 2 counts from the end, and Seek returns the new absolute position.
    ASSERT_EQ(reader.Seek(-5, 2), 200000u - 5);
    Bytes buffer(10);
    // The disk reader reports false when fewer bytes arrive than were asked for. It still copies
    // the 5 that exist and reports them through LastCount.
    EXPECT_FALSE(reader.Read(buffer.data(), 10));
    EXPECT_EQ(reader.LastCount(), 5u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 5, content.end() - 5));
}

TEST_F(FileReaderTest, PositionIsTheNextByteHandedOut)
{
    GX4::FileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    Bytes buffer(100);
    ASSERT_TRUE(reader.Read(buffer.data(), 100));
    EXPECT_EQ(reader.GetPosition(), 100u);
    // ComputeHash covers the whole file, not just what remains after the position. It leaves the
    // position where it was, as the next check shows.
    EXPECT_EQ(reader.ComputeHash(), GX4::HashBytes(content.data(), content.data() + content.size()));
    EXPECT_EQ(reader.GetPosition(), 100u);
    ASSERT_TRUE(reader.Read(buffer.data(), 1));
    EXPECT_EQ(buffer[0], content[100]);
    // Whence 1 is relative to the next byte handed out: 101 − 50 = 51.
    EXPECT_EQ(reader.Seek(-50, 1), 51u);
    EXPECT_EQ(reader.GetSize(), 200000u);
}

TEST_F(FileReaderTest, ReopeningClosesTheEarlierFile)
{
    int closed = 0;
    auto savedClose = GX4::GetFileApi().CloseFile;
    GX4::GetFileApi().CloseFile = [&](GX4::FileHandle handle) {
        ++closed;
        savedClose(handle);
    };
    {
        GX4::FileReader reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        ASSERT_TRUE(reader.Open(path.c_str()));
        // The second Open closes the first handle. Open(nullptr) fails without closing the file
        // already open, and the destructor makes the second close.
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(reader.Open(nullptr));
        EXPECT_TRUE(reader.IsOpen());
    }
    EXPECT_EQ(closed, 2);
    GX4::GetFileApi().CloseFile = savedClose;
}

TEST_F(FileReaderTest, MissingAndClosedFiles)
{
    GX4::FileReader fresh;
    Bytes some(4);
    EXPECT_FALSE(fresh.Read(some.data(), 4));
    EXPECT_EQ(fresh.LastCount(), 0u);
    // 0xFFFFFFFF is what Seek returns when nothing is open, for both reader kinds.
    EXPECT_EQ(fresh.Seek(1, 1), 0xFFFFFFFFu);
    GX4::PackageFileReader member;
    EXPECT_EQ(member.Seek(4, 1), 0xFFFFFFFFu);
    EXPECT_FALSE(member.Read(some.data(), 4));

    GX4::FileReader reader;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Open(folder.File("missing").c_str()));
    // A directory cannot be opened as a file either.
    EXPECT_FALSE(reader.Open(folder.Path().string().c_str()));
    EXPECT_EQ(reader.ComputeHash(), 0u);
    Bytes buffer(4);
    EXPECT_FALSE(reader.Read(buffer.data(), 4));
    EXPECT_EQ(reader.LastCount(), 0u);
}

TEST_F(FileReaderTest, LooseNamesAreMappedToTheDisk)
{
    std::filesystem::create_directory(folder.Path() / "save");
    Fixture::WriteFile(folder.File("save/data.bin"), Bytes{1, 2, 3});
    GX4::FileReader reader;
    // The backslash and upper-case spelling still find the lower-case file written under save/.
    EXPECT_TRUE(reader.OpenString(folder.File("Save\\Data.BIN")));
    EXPECT_EQ(reader.GetSize(), 3u);
}

TEST(FileWriter, WritesSeeksAndCounts)
{
    Fixture::TempFolder folder;
    const std::string path = folder.File("out.bin");
    GX4::FileWriter writer;
    EXPECT_FALSE(writer.Open(nullptr));
    ASSERT_TRUE(writer.OpenString(path));
    EXPECT_TRUE(writer.Write("abcdef", 6));
    EXPECT_EQ(writer.LastCount(), 6u);
    // A zero-length write succeeds and does not move the position.
    EXPECT_TRUE(writer.Write("", 0));
    EXPECT_EQ(writer.GetPosition(), 6u);
    EXPECT_EQ(writer.Seek(2, 0), 2u);
    EXPECT_TRUE(writer.Write("XY", 2));
    // The end is still at 6, because "XY" overwrote positions 2 and 3 rather than extending the
    // file.
    EXPECT_EQ(writer.Seek(0, 2), 6u);
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Write("z", 1));
    EXPECT_EQ(Fixture::ReadFile(path), (Bytes{'a', 'b', 'X', 'Y', 'e', 'f'}));
    // Reopening empties the file.
    ASSERT_TRUE(writer.Open(path.c_str()));
    writer.Close();
    EXPECT_TRUE(Fixture::ReadFile(path).empty());
    // Open fails when the parent folders do not exist.
    EXPECT_FALSE(writer.Open(folder.File("no/such/folder/x").c_str()));
}

}  // namespace
