/*
 * Tests the reader and writer classes behind the IFileIO interface and the functions that choose
 * among them. The reader checks run each kind, whether backed by a file or built from bytes in
 * memory, through the same reads, seeks and refused writes. The writer checks show that a saved
 * file changes only when the writer closes after every write succeeded, with no temporary file
 * left beside it. FactoryGuard and PublishedArchive are scoped objects that undo a global change,
 * the installed factories or the published package file system, when they go.
 */
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "tests/core/files/ArchiveFixture.h"
#include "zan/core/io/CFileIO_Reader.h"
#include "zan/core/io/CFileIO_Writer.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/FileIO_DefaultReader.h"
#include "zan/core/io/FileIO_DefaultWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/io/WholeFileBuffer.h"
#include "zan/core/io/file_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fixture::Bytes;

// Puts the factories back as they were.
class FactoryGuard {
public:
    // Copies the factories installed at construction; the destructor reinstalls exactly those,
    // even when an assertion ends the test early.
    FactoryGuard() : reader_(Zan::FileReaderFactory()), writer_(Zan::FileWriterFactory()) {}
    ~FactoryGuard() { Zan::SetFileIOFactories(reader_, writer_); }

private:
    Zan::FileIOFactory reader_;
    Zan::FileIOFactory writer_;
};

// Publishes an opened archive for the lifetime of the object.
class PublishedArchive {
public:
    explicit PublishedArchive(const std::string& path)
    {
        opened_ = archives_.Open(path);
        // A failed open publishes nothing, so lookups still go to loose files, and Opened lets the
        // test stop on it.
        GX4::SetPackageFileSystem(opened_ ? &archives_ : nullptr);
    }
    // Clears the published system whether or not one was published, and does so before archives_
    // is destroyed.
    ~PublishedArchive() { GX4::SetPackageFileSystem(nullptr); }
    bool Opened() const { return opened_; }

private:
    GX4::PackageFileSystem archives_;
    bool opened_ = false;
};

struct ReaderKind {
    const char* name;
    std::function<std::unique_ptr<Zan::IFileIO>()> make;
};

// The memory reader has no make function: OpenReader builds it straight from the bytes, since it
// has no path to open.
const ReaderKind kReaders[] = {
    {"default reader", [] { return std::make_unique<Zan::FileIO_DefaultReader>(); }},
    {"application reader", [] { return std::make_unique<Zan::CFileIO_Reader>(); }},
    {"memory reader", nullptr},
};

std::unique_ptr<Zan::IFileIO> OpenReader(const ReaderKind& kind, const std::string& path, const Bytes& bytes)
{
    if (!kind.make)
        return std::make_unique<Zan::MemoryFileIO>(bytes);
    auto reader = kind.make();
    // A reader whose Open fails is dropped and nullptr is returned, which the test turns into a
    // failed assertion for that kind.
    if (!reader->Open(path.c_str()))
        return nullptr;
    return reader;
}

TEST(FileIOTest, ReadRulesOfEveryReader)
{
    Fixture::TempFolder folder;
    const Bytes six = {1, 2, 3, 4, 5, 6};
    const std::string path = folder.File("six.bin");
    Fixture::WriteFile(path, six);
    for (const ReaderKind& kind : kReaders) {
        SCOPED_TRACE(kind.name);
        auto reader = OpenReader(kind, path, six);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetSize(), 6);
        std::uint8_t buffer[8] = {};
        // Every kind refuses a read of zero bytes.
        EXPECT_FALSE(reader->Read(buffer, 0));
        // Write and Flush are checked only on the file readers; both must refuse, and the final
        // comparison shows nothing reached the file.
        if (kind.make) {
            EXPECT_FALSE(reader->Write(six.data(), 6));
            EXPECT_FALSE(reader->Flush());
        }
        ASSERT_TRUE(reader->Read(buffer, 4));
        std::fill(std::begin(buffer), std::end(buffer), 0);
        // 4 asked, 2 left: true with the 2 bytes; then false.
        EXPECT_TRUE(reader->Read(buffer, 4));
        EXPECT_EQ(buffer[0], 5);
        EXPECT_EQ(buffer[1], 6);
        // The buffer was zeroed just before, so a zero here shows that the short read wrote
        // nothing past the 2 bytes it had.
        EXPECT_EQ(buffer[2], 0);
        EXPECT_FALSE(reader->Read(buffer, 4));
        // Seek returns the new position; from position 1, the next byte read is the file's second
        // byte, 2.
        EXPECT_EQ(reader->Seek(1, 0), 1);
        ASSERT_TRUE(reader->Read(buffer, 1));
        EXPECT_EQ(buffer[0], 2);
    }
    EXPECT_EQ(Fixture::ReadFile(path), six);
}

TEST(FileIOTest, QueryHandleGivesTheInnerObjectOnly)
{
    Fixture::TempFolder folder;
    const std::string path = folder.File("q.bin");
    Fixture::WriteFile(path, Bytes{1});
    Zan::FileIO_DefaultReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    // The sentinel value shows that a refused query leaves the out pointer untouched.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(reader.QueryHandle(typeid(int), &out));
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    // Asked for the type it holds, the default reader hands out its inner file_handle, which sees
    // the file's size.
    ASSERT_TRUE(reader.QueryHandle(typeid(Zan::file_handle), &out));
    EXPECT_GT(static_cast<Zan::file_handle*>(out)->GetSize(), 0);

    Zan::CFileIO_Reader application;
    ASSERT_TRUE(application.Open(path.c_str()));
    // The application reader holds a PackageFileReader instead, which here reports the file's 1
    // byte.
    ASSERT_TRUE(application.QueryHandle(typeid(GX4::PackageFileReader), &out));
    EXPECT_EQ(static_cast<GX4::PackageFileReader*>(out)->GetSize(), 1u);
}

struct WriterKind {
    const char* name;
    std::function<std::unique_ptr<Zan::IFileIO>()> make;
};

const WriterKind kWriters[] = {
    {"default writer", [] { return std::make_unique<Zan::FileIO_DefaultWriter>(); }},
    {"application writer", [] { return std::make_unique<Zan::CFileIO_Writer>(); }},
};

// The names of the files in a folder, sorted: no temporary file is left beside a saved one.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIOTest, WritersReplaceOnlyWhenAllWentWell)
{
    for (const WriterKind& kind : kWriters) {
        SCOPED_TRACE(kind.name);
        Fixture::TempFolder folder;
        const std::string path = folder.File("save.bin");
        // Ten 0xEE bytes form the old contents, which must survive until a writer closes
        // successfully.
        Fixture::WriteFile(path, Bytes(10, 0xEE));
        {
            auto writer = kind.make();
            ASSERT_TRUE(writer->Open(path.c_str()));
            std::uint8_t buffer[2] = {};
            EXPECT_FALSE(writer->Read(buffer, 2));
            ASSERT_TRUE(writer->Write("abc", 3));
            EXPECT_TRUE(writer->Flush());
            // Until the writer closes, the old file is what is there.
            EXPECT_EQ(Fixture::ReadFile(path), Bytes(10, 0xEE));
        }
        // Leaving the block destroys the writer, and only then do the three bytes replace the old
        // ten.
        EXPECT_EQ(Fixture::ReadFile(path), (Bytes{'a', 'b', 'c'}));
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"save.bin"});

        {
            auto writer = kind.make();
            ASSERT_TRUE(writer->Open(path.c_str()));
            ASSERT_TRUE(writer->Write("xy", 2));
            // A null source for 5 bytes fails, and Flush then reports failure too: one failed
            // write spoils the whole save, so Close keeps the earlier file.
            EXPECT_FALSE(writer->Write(nullptr, 5));
            EXPECT_FALSE(writer->Flush());
            writer->Close();
        }
        EXPECT_EQ(Fixture::ReadFile(path), (Bytes{'a', 'b', 'c'}));
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"save.bin"});
    }
}

TEST(FileIOTest, DefaultWriterAnswersTrueOnlyForAllBytes)
{
    Fixture::TempFolder folder;
    const std::string path = folder.File("full.bin");
    Fixture::WriteFile(path, Bytes{7});
    {
        Zan::FileIO_DefaultWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        // A zero-length write counts as a failure, as a zero-length read does for the readers.
        EXPECT_FALSE(writer.Write("a", 0));
        void* out = nullptr;
        ASSERT_TRUE(writer.QueryHandle(typeid(Zan::WholeFileBuffer), &out));
        ASSERT_TRUE(writer.Write("ab", 2));
        // A file cannot grow past what a 32-bit position says: the write is refused and reported.
        ASSERT_EQ(writer.Seek(0x7FFFFFFE, 0), 0x7FFFFFFE);
        // From 0x7FFFFFFE, 4 bytes would end at 0x80000002, past 0x7FFFFFFF; after this refusal
        // Flush and Finish fail too, and the file keeps its single byte 7.
        EXPECT_FALSE(writer.Write("abcd", 4));
        EXPECT_FALSE(writer.Flush());
        EXPECT_FALSE(writer.Finish());
    }
    EXPECT_EQ(Fixture::ReadFile(path), Bytes{7});
}

TEST(FileIOTest, WritingNowhereFails)
{
    Fixture::TempFolder folder;
    const std::string path = folder.File("missing/folder/x.bin");
    for (const WriterKind& kind : kWriters) {
        SCOPED_TRACE(kind.name);
        // Open must fail for a path whose folders do not exist.
        EXPECT_FALSE(kind.make()->Open(path.c_str()));
    }
}

TEST(FileIOTest, FactoriesDecideWhenInstalled)
{
    FactoryGuard guard;
    Fixture::TempFolder folder;
    const std::string path = folder.File("f.bin");
    Fixture::WriteFile(path, Bytes{9});

    // With no factories installed, OpenFileReader falls back to the default reader, and a missing
    // file gives nullptr rather than an object.
    Zan::SetFileIOFactories(nullptr, nullptr);
    std::unique_ptr<Zan::IFileIO> fallback(Zan::OpenFileReader(path.c_str()));
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(dynamic_cast<Zan::FileIO_DefaultReader*>(fallback.get()), nullptr);
    EXPECT_EQ(Zan::OpenFileReader(folder.File("none.bin").c_str()), nullptr);

    int asked = 0;
    // Installed factories are each asked once and their nullptr is final: nothing falls back, and
    // the writer factory's refusal leaves no w.bin behind.
    Zan::SetFileIOFactories([&](const char*) -> Zan::IFileIO* { ++asked; return nullptr; },
                            [&](const char*) -> Zan::IFileIO* { ++asked; return nullptr; });
    EXPECT_EQ(Zan::OpenFileReader(path.c_str()), nullptr);
    EXPECT_EQ(Zan::OpenFileWriter(folder.File("w.bin").c_str()), nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"f.bin"});

    // After InstallApplicationFileIO, both open functions return the application classes.
    Zan::InstallApplicationFileIO();
    std::unique_ptr<Zan::IFileIO> application(Zan::OpenFileReader(path.c_str()));
    ASSERT_NE(application, nullptr);
    EXPECT_NE(dynamic_cast<Zan::CFileIO_Reader*>(application.get()), nullptr);
    std::unique_ptr<Zan::IFileIO> writer(Zan::OpenFileWriter(folder.File("w.bin").c_str()));
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(dynamic_cast<Zan::CFileIO_Writer*>(writer.get()), nullptr);
}

TEST(FileIOTest, ArchivesHideLooseFiles)
{
    FactoryGuard guard;
    Fixture::TempFolder folder;
    // The working directory moves into the temporary folder, so the relative archive and data
    // paths resolve there.
    Fixture::CurrentDirectory here(folder.Path());
    Fixture::WriteArchive("vireo.pak", {Fixture::Member("data/in.txt", std::string("archived"))});
    std::filesystem::create_directories("data");
    Fixture::WriteFile("data/loose.txt", Bytes{'l'});
    Zan::InstallApplicationFileIO();
    {
        PublishedArchive archive("vireo.pak");
        ASSERT_TRUE(archive.Opened());
        // While the archive is published, a loose file outside it is not found at all.
        EXPECT_EQ(Zan::OpenFileReader("data/loose.txt"), nullptr);
        // A name separated by a backslash finds the member that was stored with a forward slash.
        std::unique_ptr<Zan::IFileIO> member(Zan::OpenFileReader("data\\in.txt"));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->GetSize(), 8);
        char text[16] = {};
        // Asking for 16 bytes of an 8-byte member succeeds with those 8, and the zeroed buffer
        // keeps the text terminated; the next read fails.
        ASSERT_TRUE(member->Read(text, 16));
        EXPECT_STREQ(text, "archived");
        EXPECT_FALSE(member->Read(text, 1));
    }
    // Once the archive object is gone, the loose file opens again.
    std::unique_ptr<Zan::IFileIO> loose(Zan::OpenFileReader("data/loose.txt"));
    EXPECT_NE(loose, nullptr);
}

TEST(FileIOTest, ReadStringTakesOnlyWhatArrives)
{
    struct StringCase {
        const char* name;
        Bytes bytes;
        bool ok;
        std::string text;
    };
    // Each case is a 4-byte little-endian length followed by the bytes, so {3,0,0,0} means 3. A
    // NUL ends the text early; a zero length, a 2-byte header, or 0xFFFFFFF0 with one byte behind
    // it returns false and leaves the string as it was.
    const StringCase cases[] = {
        {"plain", {3, 0, 0, 0, 'a', 'b', 'c'}, true, "abc"},
        {"cut at NUL", {3, 0, 0, 0, 'a', 0, 'c'}, true, "a"},
        {"empty reads nothing", {0, 0, 0, 0}, false, "keep"},
        {"short length", {3, 0}, false, "keep"},
        {"length past the data", {0xF0, 0xFF, 0xFF, 0xFF, 'a'}, false, "keep"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zan::MemoryFileIO stream(c.bytes);
        std::string text = "keep";
        const bool ok = stream.ReadString(text);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
