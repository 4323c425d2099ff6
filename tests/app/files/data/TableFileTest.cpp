/*
 * Tests that save script tables to disk files and load them back: a full round trip, a table too
 * large for one megabyte, a save that fails, malformed or cut files, and reading from a package
 * archive. Each test gets its own TempFolder and ScriptTestVm, so files and script state never
 * carry over between tests. A saved file starts with a four-byte length, read by LoadU32, followed
 * by the compressed stream. The tests expect a save to leave no `.saving` file behind and the
 * earlier file unchanged.
 */
#include "app/files/data/TableFile.h"

#include "app/files/LittleEndian.h"
#include "app/files/PackageFileSystem.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"

#include "ScriptTestVm.h"
#include "TempFolder.h"

#include "ExampleTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // If the path cannot be opened, both iterators are at the end at once, so a missing file reads
    // as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteDiskFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The ofstream is a temporary, so the file is flushed and closed at the end of this statement.
    // An empty vector writes an empty file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(TableFile, ExampleTableRoundTripsThroughSaveAndLoad)
{
    TempFolder folder;
    ScriptTestVm vm;
    const std::string path = folder.Path("save.dat");
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), path.c_str(), vm.Eval(kExampleTable)));
    const std::vector<std::uint8_t> file = ReadDiskFile(path);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(GX4::LoadU32(file.data()), file.size() - 4);  // the compressed length
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    const HSQOBJECT target = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), path.c_str(), target));
    EXPECT_EQ(vm.Dump(target), kExampleDump);
    // The save and the load must leave the VM stack as empty as they found it.
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

TEST(TableFile, TablesBeyondAMegabyteLoadCompletely)
{
    TempFolder folder;
    ScriptTestVm vm;
    // Random strings: about 2.5 MB serialised that hardly compress.
    const HSQOBJECT table = vm.Eval("{}");
    // The fixed seed makes the same strings on every run. Each character is '!' plus 0..89, so
    // every one is printable. 40000 values of 48 bytes come to 1,920,000 bytes of text alone.
    std::mt19937 random(9);
    // Stack: table, key, value. sq_rawset at -3 stores into the table and pops the pair, so the
    // pop after the loop takes only the table.
    sq_pushobject(vm.Vm(), table);
    for (int i = 0; i < 40000; ++i) {
        std::string text(48, '\0');
        for (char& c : text)
            c = static_cast<char>('!' + random() % 90);
        sq_pushinteger(vm.Vm(), i);
        sq_pushstring(vm.Vm(), text.data(), static_cast<SQInteger>(text.size()));
        sq_rawset(vm.Vm(), -3);
    }
    sq_pop(vm.Vm(), 1);
    const std::string path = folder.Path("big.dat");
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), path.c_str(), table));
    const HSQOBJECT target = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), path.c_str(), target));
    sq_pushobject(vm.Vm(), target);
    EXPECT_EQ(sq_getsize(vm.Vm(), -1), 40000);
    sq_pop(vm.Vm(), 1);
    EXPECT_EQ(vm.Dump(target), vm.Dump(table));
}

TEST(TableFile, FailedSaveReportsFalseAndKeepsTheOldFile)
{
    TempFolder folder;
    ScriptTestVm vm;
    const std::string path = folder.Path("keep.dat");
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), path.c_str(), vm.Eval("{ a = 1 }")));
    const std::vector<std::uint8_t> before = ReadDiskFile(path);
    // The table holds itself through `self`, and the test expects that save to fail. The old file
    // must stay byte for byte as it was.
    EXPECT_FALSE(GX4::SaveTable(vm.Vm(), path.c_str(), vm.Eval("(function() { local t = {}; t.self <- t; return t; })()")));
    EXPECT_EQ(ReadDiskFile(path), before);
    EXPECT_FALSE(GX4::SaveTable(vm.Vm(), folder.Path("missing/folder/x.dat").c_str(), vm.Eval("{ a = 1 }")));
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
}

TEST(TableFile, OddFilesLoadWhatTheyHold)
{
    TempFolder folder;
    ScriptTestVm vm;
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), folder.Path("good.dat").c_str(), vm.Eval("{ a = 1, b = \"text\" }")));
    const std::vector<std::uint8_t> good = ReadDiskFile(folder.Path("good.dat"));

    std::vector<std::uint8_t> hugeLength = good;
    GX4::StoreU32(hugeLength.data(), 0xFFFFFFFF);  // L + 1024 would wrap
    std::vector<std::uint8_t> nearWrap = good;
    // 0xFFFFFC01 + 1024 is 0x100000001, which wraps to 1 in 32 bits.
    GX4::StoreU32(nearWrap.data(), 0xFFFFFC01);
    const std::vector<std::uint8_t> cut(good.begin(), good.end() - 6);
    std::vector<std::uint8_t> corrupt = good;
    // Byte 4 is the first byte after the length, so this flips the start of the compressed stream.
    corrupt[4] ^= 0xFF;

    // Each case loads into a table that already holds keep = 0. The expected dumps still contain
    // keep, so a load adds to the target and does not replace it.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* loaded;
    } cases[] = {
        {"empty file", {}, "{\"keep\"=0}"},
        {"two bytes", {0x10, 0x00}, "{\"keep\"=0}"},
        {"length 0", {0, 0, 0, 0, 1, 2, 3}, "{\"keep\"=0}"},
        {"length 0xFFFFFFFF", hugeLength, "{\"a\"=1,\"b\"=\"text\",\"keep\"=0}"},
        {"length 0xFFFFFC01", nearWrap, "{\"a\"=1,\"b\"=\"text\",\"keep\"=0}"},
        {"corrupt stream", corrupt, "{\"keep\"=0}"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Path("case.dat");
        WriteDiskFile(path, c.bytes);
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        // Every case here, even one that loads nothing, must return true. Only the absent file
        // below returns false.
        EXPECT_TRUE(GX4::LoadTable(vm.Vm(), path.c_str(), target)) << c.name;
        EXPECT_EQ(vm.Dump(target), c.loaded) << c.name;
    }
    // A stream cut short loads no more than it holds; it never fails.
    WriteDiskFile(folder.Path("cut.dat"), cut);
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), folder.Path("cut.dat").c_str(), vm.Eval("{}")));
    EXPECT_FALSE(GX4::LoadTable(vm.Vm(), folder.Path("absent.dat").c_str(), vm.Eval("{}")));
}

TEST(TableFile, LoadTableExReadsFromTheArchivesOnlyWhenAsked)
{
    TempFolder folder;
    ScriptTestVm vm;
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), folder.Path("table.dat").c_str(), vm.Eval("{ from = \"archive\" }")));
    std::string error;
    const auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
    ASSERT_TRUE(key) << error;
    // The member is stored as "data/table.dat". The lookup at LoadTableEx uses backslashes and is
    // still expected to find it.
    GX4::Tools::ArchiveMember member{"data/table.dat", ReadDiskFile(folder.Path("table.dat")), GX4::Tools::RandomScramblingKey()};
    const auto archive = GX4::Tools::WriteArchive(*key, GX4::Tools::LayOutArchive({member}, 64));
    WriteDiskFile(folder.Path("test.pak"), archive);
    GX4::PackageFileSystem packages;
    ASSERT_TRUE(packages.Open(folder.Path("test.pak"), &key->publicKey));
    // The package file system is process-wide. Only EXPECTs follow, and they do not return early,
    // so the reset to nullptr at the end is reached.
    GX4::SetPackageFileSystem(&packages);

    const HSQOBJECT fromArchive = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTableEx(vm.Vm(), "data\\table.dat", fromArchive, true));
    EXPECT_EQ(vm.Dump(fromArchive), "{\"from\"=\"archive\"}");
    // Not in the archive: no fall-back to the disk, and LoadTable never looks in the archives.
    EXPECT_FALSE(GX4::LoadTableEx(vm.Vm(), folder.Path("table.dat").c_str(), vm.Eval("{}"), true));
    // With the archive flag false, the disk path is read directly.
    EXPECT_TRUE(GX4::LoadTableEx(vm.Vm(), folder.Path("table.dat").c_str(), vm.Eval("{}"), false));
    EXPECT_FALSE(GX4::LoadTable(vm.Vm(), "data\\table.dat", vm.Eval("{}")));
    GX4::SetPackageFileSystem(nullptr);
}

}  // namespace
