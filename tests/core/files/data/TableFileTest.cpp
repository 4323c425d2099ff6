/*
 * Exercises the table file calls. SaveTable writes the compressed stream's length as four
 * little-endian bytes and then the stream. LoadTable, LoadTableEx and ReadTableFileBytes read such
 * files from disk, from the package archives or from memory. Each test saves values or hand-builds
 * damaged files, loads them into a target prefilled with keep = 0 and compares Dump strings. A
 * refused load must therefore leave the target as it was and, where asked, report its reason in a
 * fixed text. Two tests run python3 scripts to get files from another writer, and several check
 * that the VM stack ends empty.
 */
#include "core/files/data/TableFile.h"

#include "core/files/data/ScriptBlob.h"
#include "core/files/data/TableMemoryBlob.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"

#include "ScriptTestVm.h"
#include "TestFiles.h"

#include "ExampleTable.h"
#include "HostileBodies.h"
#include "tests/support/MachinePace.h"
#include "tests/support/TimingFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Saves the example table and checks its first four bytes against the rest of the file. It then
// loads the file into an empty table and compares the result with the expected dump.
TEST(TableFile, ExampleTableRoundTripsThroughSaveAndLoad)
{
    TempFolder folder;
    ScriptTestVm vm;
    const std::string path = folder.Path("save.dat");
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), path.c_str(), vm.Eval(kExampleTable)));
    const std::string file = ReadDiskFile(path);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(GX4::LoadU32(reinterpret_cast<const std::uint8_t*>(file.data())), file.size() - 4);  // the compressed length
    // The save leaves no file with the .saving suffix beside the target.
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    const HSQOBJECT target = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), path.c_str(), target));
    EXPECT_EQ(vm.Dump(target), kExampleDump);
    // A top of 0 shows that Eval, SaveTable, LoadTable and Dump all leave the stack as they found
    // it.
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

TEST(TableFile, TablesBeyondAMegabyteLoadCompletely)
{
    TempFolder folder;
    ScriptTestVm vm;
    // Random strings: about 2.5 MB serialised that hardly compress.
    const HSQOBJECT table = vm.Eval("{}");
    // A fixed seed gives the same strings on every run.
    std::mt19937 random(9);
    sq_pushobject(vm.Vm(), table);
    // 40000 slots of 48 characters are 1,920,000 bytes of text alone, before keys and tags.
    for (int i = 0; i < 40000; ++i) {
        std::string text(48, '\0');
        for (char& c : text)
            c = static_cast<char>('!' + random() % 90);
        sq_pushinteger(vm.Vm(), i);
        sq_pushstring(vm.Vm(), text.data(), static_cast<SQInteger>(text.size()));
        // With the table at -3 below the key and value, rawset pops both and leaves the table on
        // top for the next slot. The table is popped after the loop.
        sq_rawset(vm.Vm(), -3);
    }
    sq_pop(vm.Vm(), 1);
    const std::string path = folder.Path("big.dat");
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), path.c_str(), table));
    const HSQOBJECT target = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), path.c_str(), target));
    sq_pushobject(vm.Vm(), target);
    // The count is checked apart from the dump, so a load that stopped early shows plainly as
    // fewer than 40000 slots.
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
    const std::string before = ReadDiskFile(path);
    // A table holding itself is expected to fail to save, and the earlier file must stay the same
    // byte for byte.
    EXPECT_FALSE(GX4::SaveTable(vm.Vm(), path.c_str(), vm.Eval("(function() { local t = {}; t.self <- t; return t; })()")));
    EXPECT_EQ(ReadDiskFile(path), before);
    // A path into folders that do not exist also fails.
    EXPECT_FALSE(GX4::SaveTable(vm.Vm(), folder.Path("missing/folder/x.dat").c_str(), vm.Eval("{ a = 1 }")));
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
}

TEST(TableFile, TablesBeyondTheLoadLimitAreNotSaved)
{
    TempFolder folder;
    ScriptTestVm vm;
    // A single string exactly as long as the limit, so the serialised body, with its key and tags
    // added, passes kMaxTableBodyBytes.
    const std::string huge(GX4::kMaxTableBodyBytes, 'x');
    const HSQOBJECT table = vm.Eval("{}");
    sq_pushobject(vm.Vm(), table);
    sq_pushstring(vm.Vm(), "text", -1);
    sq_pushstring(vm.Vm(), huge.data(), static_cast<SQInteger>(huge.size()));
    sq_rawset(vm.Vm(), -3);
    sq_pop(vm.Vm(), 1);
    EXPECT_FALSE(GX4::SaveTable(vm.Vm(), folder.Path("huge.dat").c_str(), table));
    // No file appears at all, not even an empty or partial one.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("huge.dat")));
    std::vector<std::uint8_t> blob;
    // The vector form refuses the same table by returning 0.
    EXPECT_EQ(GX4::CompressTableToVector(vm.Vm(), blob, table), 0u);
}

TEST(TableFile, OddFilesLoadWhatTheyHoldOrAreRefused)
{
    TempFolder folder;
    ScriptTestVm vm;
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), folder.Path("good.dat").c_str(), vm.Eval("{ a = 1, b = \"text\" }")));
    const std::string goodText = ReadDiskFile(folder.Path("good.dat"));
    const std::vector<std::uint8_t> good(goodText.begin(), goodText.end());

    std::vector<std::uint8_t> hugeLength = good;
    GX4::StoreU32(hugeLength.data(), 0xFFFFFFFF);  // L + 1024 would wrap
    std::vector<std::uint8_t> nearWrap = good;
    // Another stated length far beyond the few bytes the file holds.
    GX4::StoreU32(nearWrap.data(), 0xFFFFFC01);
    // Dropping the last six bytes cuts the stream short.
    const std::vector<std::uint8_t> cut(good.begin(), good.end() - 6);
    std::vector<std::uint8_t> corrupt = good;
    // Byte 4 is the first byte of the stream, right after the length.
    corrupt[4] ^= 0xFF;

    // Every case expects the target to stay {keep=0}. Only the return value sets the empty file
    // and a stated length of 0, which answer true, apart from the refused ones.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loaded;
        const char* dump;
    } cases[] = {
        {"empty file", {}, true, "{\"keep\"=0}"},
        {"length 0", {0, 0, 0, 0}, true, "{\"keep\"=0}"},
        // A file shorter than the stream it states is not whole, though its stream inflates.
        {"length 0xFFFFFFFF", hugeLength, false, "{\"keep\"=0}"},
        {"length 0xFFFFFC01", nearWrap, false, "{\"keep\"=0}"},
        {"two bytes", {0x10, 0x00}, false, "{\"keep\"=0}"},
        {"corrupt stream", corrupt, false, "{\"keep\"=0}"},
        {"stream cut short", cut, false, "{\"keep\"=0}"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Path("case.dat");
        WriteDiskFile(path, c.bytes);
        // Each case gets a fresh target, so a refused load is judged on its own table.
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        EXPECT_EQ(GX4::LoadTable(vm.Vm(), path.c_str(), target), c.loaded) << c.name;
        EXPECT_EQ(vm.Dump(target), c.dump) << c.name;
    }
    // A file that does not exist answers false.
    EXPECT_FALSE(GX4::LoadTable(vm.Vm(), folder.Path("absent.dat").c_str(), vm.Eval("{}")));
}

// A saved file cut anywhere (inside its length too), stating more stream than it holds, or whole
// but with a count or length past its bytes, loads nothing: false, the table as it was, and the
// reason; from the disk and from the archives alike.
TEST(TableFile, CutSaveFilesAreRefusedWhole)
{
    TempFolder folder;
    ScriptTestVm vm;
    const std::string saved = folder.Path("four.dat");
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), saved.c_str(), vm.Eval(kFourKeyTable)));
    const std::string text = ReadDiskFile(saved);
    const std::vector<std::uint8_t> whole(text.begin(), text.end());
    // CutTableFiles gives cut copies of the saved file, each with the exact reason its load must
    // report. Two whole files are added whose array count or string length runs past the body.
    std::vector<CutBlob> cases = CutTableFiles(whole);
    cases.push_back({"array count of 1000000", TableFileOf(ArrayCountPastTheEndBody()),
                     "cut short: an array of 1000000 elements passes the 8 bytes left"});
    cases.push_back({"string past the end", TableFileOf(TextPastTheEndBody()),
                     "cut short: a string of 1000 bytes passes the 7 bytes left"});
    // The same files as archive members, read through the package file system.
    PublishedTestArchive::Members members;
    for (std::size_t i = 0; i < cases.size(); ++i)
        members.push_back({"data/cut" + std::to_string(i) + ".dat", cases[i].bytes});
    const PublishedTestArchive archive(folder.Path("cut.pak"), members);
    ASSERT_TRUE(archive.IsOpen());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string path = folder.Path("cut.dat");
        WriteDiskFile(path, c.bytes);
        const std::string member = "data\\cut" + std::to_string(i) + ".dat";
        // Way 0 loads from disk with LoadTable, way 1 loads from disk with LoadTableEx and false,
        // and way 2 loads the archive member with true.
        for (const int way : {0, 1, 2}) {
            const HSQOBJECT target = vm.Eval("{ keep = 0 }");
            std::string refusal;
            EXPECT_FALSE(way == 0   ? GX4::LoadTable(vm.Vm(), path.c_str(), target, &refusal)
                         : way == 1 ? GX4::LoadTableEx(vm.Vm(), path.c_str(), target, false, &refusal)
                                    : GX4::LoadTableEx(vm.Vm(), member.c_str(), target, true, &refusal))
                << c.name << " " << way;
            EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}") << c.name << " " << way;
            EXPECT_EQ(refusal, c.reason) << c.name << " " << way;
        }
    }
    // The uncut save still loads whole, so the refusals above came from the cuts alone.
    const HSQOBJECT target = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), saved.c_str(), target));
    EXPECT_EQ(vm.Dump(target), vm.DumpExpression(kFourKeyTable));
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

// Stated stream lengths that are not the stream's: the stream is the whole of its stated
// length, so a stream that ends inside it, a second stream behind the first, or a stream behind a
// stated 0 make the file damaged: false, the table as it was, and the reason, from the disk and
// from the archives alike. Files as this program saves them and as Python's zlib writes them.
const char* const kStatedLengthWriter = R"(
import struct, sys, zlib
INT, STRING, END = 0x05000002, 0x08000010, 0x01000001
def u32(value): return struct.pack('<I', value)
body = u32(STRING) + u32(1) + b'a' + u32(INT) + u32(5) + u32(END)
stream = zlib.compress(body, 9)
other = zlib.compress(u32(STRING) + u32(1) + b'b' + u32(INT) + u32(6) + u32(END))
files = {
    'whole': u32(len(stream)) + stream,
    'zero then a stream': u32(0) + stream,
    'stream and 7 bytes': u32(len(stream) + 7) + stream + b'tail!!!',
    'two streams': u32(len(stream) + len(other)) + stream + other,
}
for name, data in files.items():
    with open(sys.argv[1] + '/' + name.replace(' ', '-') + '.dat', 'wb') as f:
        f.write(data)
)";

TEST(TableFile, AStatedLengthIsTheWholeStream)
{
    TempFolder folder;
    ScriptTestVm vm;
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), folder.Path("saved.dat").c_str(), vm.Eval("{ a = 5 }")));
    const std::string savedText = ReadDiskFile(folder.Path("saved.dat"));
    const std::vector<std::uint8_t> saved(savedText.begin(), savedText.end());
    // The stream is the saved file without its four-byte length.
    const std::vector<std::uint8_t> stream(saved.begin() + 4, saved.end());
    // Builds a file from a stated length and the parts laid end to end. For example, stating(0,
    // {{0}}) gives four zero bytes and one more, five bytes in all.
    const auto stating = [](std::size_t length, std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> file(4);
        GX4::StoreU32(file.data(), static_cast<std::uint32_t>(length));
        for (const auto& part : parts)
            file.insert(file.end(), part.begin(), part.end());
        return file;
    };
    const std::vector<std::uint8_t> seven = {'s', 'e', 'v', 'e', 'n', '!', '!'};
    const std::string follow = " bytes follow the end of its stream";

    WriteDiskFile(folder.Path("write.py"), std::string(kStatedLengthWriter));
    // The script writes into the test folder. ASSERT ends the test if python3 is missing or the
    // script fails.
    ASSERT_EQ(std::system(("python3 " + folder.Path("write.py") + " " + folder.Path("")).c_str()), 0);
    const auto python = [&folder](const std::string& name) {
        const std::string text = ReadDiskFile(folder.Path(name + ".dat"));
        EXPECT_FALSE(text.empty()) << name;
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    const std::vector<std::uint8_t> pythonWhole = python("whole");
    // pythonStream is the size of the stream. pythonOther is the size of the second stream: the
    // two-streams file minus its length and its first stream, the count that file's refusal names.
    const std::size_t pythonStream = pythonWhole.size() - 4;
    const std::size_t pythonOther = python("two-streams").size() - 4 - pythonStream;

    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string reason;  // empty: loads
    } cases[] = {
        {"saved", saved, ""},
        {"saved: stated 0, then the stream", stating(0, {stream}),
         "damaged: it states a stream of 0 bytes but carries " + std::to_string(stream.size()) + " more"},
        {"saved: stated 0, then one byte", stating(0, {{0}}), "damaged: it states a stream of 0 bytes but carries 1 more"},
        {"saved: stated the stream and 7 bytes", stating(stream.size() + 7, {stream, seven}), "damaged: 7" + follow},
        {"saved: stated two streams", stating(2 * stream.size(), {stream, stream}),
         "damaged: " + std::to_string(stream.size()) + follow},
        {"python: whole", pythonWhole, ""},
        {"python: stated 0, then the stream", python("zero-then-a-stream"),
         "damaged: it states a stream of 0 bytes but carries " + std::to_string(pythonStream) + " more"},
        {"python: stated the stream and 7 bytes", python("stream-and-7-bytes"), "damaged: 7" + follow},
        {"python: stated two streams", python("two-streams"), "damaged: " + std::to_string(pythonOther) + follow},
    };
    // Members are named by case index, so each way reads the same bytes: loose, from memory
    // through ReadTableFileBytes, and from the archive.
    PublishedTestArchive::Members members;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        members.push_back({"data/stated" + std::to_string(i) + ".dat", cases[i].bytes});
    const PublishedTestArchive archive(folder.Path("stated.pak"), members);
    ASSERT_TRUE(archive.IsOpen());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path("stated.dat");
        WriteDiskFile(path, c.bytes);
        const std::string member = "data\\stated" + std::to_string(i) + ".dat";
        const bool loads = c.reason.empty();
        for (const int way : {0, 1, 2}) {
            SCOPED_TRACE(way == 0 ? "loose" : way == 1 ? "in memory" : "in the archive");
            const HSQOBJECT target = vm.Eval("{ keep = 0 }");
            std::string refusal;
            EXPECT_EQ(way == 0   ? GX4::LoadTable(vm.Vm(), path.c_str(), target, &refusal)
                      : way == 1 ? GX4::ReadTableFileBytes(vm.Vm(), c.bytes.data(), c.bytes.size(), target, &refusal)
                                 : GX4::LoadTableEx(vm.Vm(), member.c_str(), target, true, &refusal),
                      loads);
            EXPECT_EQ(refusal, c.reason);
            // A loaded file adds a = 5 beside keep rather than replacing the table.
            EXPECT_EQ(vm.Dump(target), loads ? "{\"a\"=5,\"keep\"=0}" : "{\"keep\"=0}");
        }
    }
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

// Whatever SaveTable writes loads as it did: an empty table, a value that is not a table (saved
// as an empty body) and a full one, whole or with bytes after the stream it states.
TEST(TableFile, WhatSaveTableWritesLoadsWhole)
{
    TempFolder folder;
    ScriptTestVm vm;
    // A number and an array save as an empty body, so, like {}, they load and leave keep alone.
    const struct {
        const char* value;
        const char* dump;
    } cases[] = {
        {"{}", "{\"keep\"=0}"},
        {"5", "{\"keep\"=0}"},
        {"[]", "{\"keep\"=0}"},
        {"{ a = 1, keep = \"saved\" }", "{\"a\"=1,\"keep\"=\"saved\"}"},
    };
    const std::string path = folder.Path("saved.dat");
    for (const auto& c : cases) {
        ASSERT_TRUE(GX4::SaveTable(vm.Vm(), path.c_str(), vm.Eval(c.value))) << c.value;
        const std::string file = ReadDiskFile(path);
        ASSERT_GT(file.size(), 4u) << c.value;
        // The header states exactly the number of bytes that follow it.
        EXPECT_EQ(GX4::LoadU32(reinterpret_cast<const std::uint8_t*>(file.data())), file.size() - 4) << c.value;
        // Bytes after the stated length still load. Bytes inside the stated length that come after
        // the stream do not; AStatedLengthIsTheWholeStream refuses those.
        for (const std::string& bytes : {file, file + "more"}) {
            WriteDiskFile(path, bytes);
            for (const bool ex : {false, true}) {
                const HSQOBJECT target = vm.Eval("{ keep = 0 }");
                std::string refusal;
                EXPECT_TRUE(ex ? GX4::LoadTableEx(vm.Vm(), path.c_str(), target, false, &refusal)
                               : GX4::LoadTable(vm.Vm(), path.c_str(), target, &refusal))
                    << c.value << " " << refusal;
                EXPECT_EQ(vm.Dump(target), c.dump) << c.value;
            }
        }
    }
}

TEST(TableFile, LoadTableExReadsFromTheArchivesOnlyWhenAsked)
{
    TempFolder folder;
    ScriptTestVm vm;
    ASSERT_TRUE(GX4::SaveTable(vm.Vm(), folder.Path("table.dat").c_str(), vm.Eval("{ from = \"archive\" }")));
    const std::string saved = ReadDiskFile(folder.Path("table.dat"));
    const PublishedTestArchive archive(folder.Path("test.pak"), {{"data/table.dat", {saved.begin(), saved.end()}}});
    ASSERT_TRUE(archive.IsOpen());

    const HSQOBJECT fromArchive = vm.Eval("{}");
    // The archive member is named with a backslash, though it is stored as data/table.dat.
    EXPECT_TRUE(GX4::LoadTableEx(vm.Vm(), "data\\table.dat", fromArchive, true));
    EXPECT_EQ(vm.Dump(fromArchive), "{\"from\"=\"archive\"}");
    // Not in the archive: no fall-back to the disk, and LoadTable never looks in the archives.
    EXPECT_FALSE(GX4::LoadTableEx(vm.Vm(), folder.Path("table.dat").c_str(), vm.Eval("{}"), true));
    // With false, LoadTableEx reads the same file from disk.
    EXPECT_TRUE(GX4::LoadTableEx(vm.Vm(), folder.Path("table.dat").c_str(), vm.Eval("{}"), false));
    EXPECT_FALSE(GX4::LoadTable(vm.Vm(), "data\\table.dat", vm.Eval("{}")));
}

// A few kilobytes of file that inflate to array headers claiming the same bytes again and again:
// loading allocates no more than the bytes could fill, and takes about as long as reading them.
// No genuine body claims its bytes twice: the file is refused.
TEST(TableFile, ArrayCountsOfAFileStayWithinItsBytes)
{
    TempFolder folder;
    ScriptTestVm vm;
    // The kept form: the arrays stay in the target, so what the refused load allocated can be
    // counted.
    const GX4::BlobWriter kept = RepeatedArrayHeaders(2000, 2000, true);
    WriteDiskFile(folder.Path("kept.dat"), TableFileOf(kept));
    const HSQOBJECT target = vm.Eval("{}");
    std::string refusal;
    EXPECT_FALSE(GX4::LoadTable(vm.Vm(), folder.Path("kept.dat").c_str(), target, &refusal));
    // The refusal names the size of the body the writer built.
    EXPECT_EQ(refusal, "damaged: its arrays claim more elements than its " + std::to_string(kept.Size()) + " bytes hold");
    // A body of N bytes can fill at most N / kMinArrayEntryBytes elements, and that bounds
    // whatever the refused load put in the target.
    EXPECT_LE(ArrayElements(vm.Vm(), target), kept.Size() / GX4::kMinArrayEntryBytes);

    // Each array replaces the one before: nothing stays to count, so the time is held instead;
    // the bound is many times what reading its 1.4 MB takes.
    const std::vector<std::uint8_t> file = TableFileOf(RepeatedArrayHeaders(30000, 30000, false));
    // The file is under 8000 bytes on disk, so the work comes from the inflated size, not from the
    // file.
    EXPECT_LT(file.size(), 8000u);
    WriteDiskFile(folder.Path("replaced.dat"), file);
    TestSupport::PacedLimit paced;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(GX4::LoadTable(vm.Vm(), folder.Path("replaced.dat").c_str(), vm.Eval("{}")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, paced.Limit(std::chrono::seconds(0), std::chrono::seconds(2)));
}

// Table files as another program writes them (Python's zlib and struct): nested to the reader's
// depth and past it, and texts holding NUL bytes.
const char* const kOtherWriter = R"(
import struct, sys, zlib
INT, STRING, TABLE, END = 0x05000002, 0x08000010, 0x0A000020, 0x01000001
def u32(value): return struct.pack('<I', value)
def text(data): return u32(STRING) + u32(len(data)) + data
def nested(levels):
    body = text(b'v') + u32(INT) + u32(1) + u32(END)
    for _ in range(levels):
        body = text(b't') + u32(TABLE) + body + u32(END)
    return body
def save(name, body):
    stream = zlib.compress(body)
    with open(sys.argv[1] + '/' + name, 'wb') as f:
        f.write(u32(len(stream)) + stream)
for levels in (63, 64, 70):
    save('nested-%d.dat' % levels, nested(levels))
save('texts.dat', text(b'k\0x') + text(b'ab\0cd') + text(b'x') + text(b'x\0') + text(b'e') + text(b'') + u32(END))
)";

TEST(TableFile, FilesOfAnotherWriterLoadWholeOrAreRefusedAloud)
{
    TempFolder folder;
    WriteDiskFile(folder.Path("write.py"), std::string(kOtherWriter));
    ASSERT_EQ(std::system(("python3 " + folder.Path("write.py") + " " + folder.Path("")).c_str()), 0);
    ScriptTestVm vm;

    // The root and 63 tables inside it: as deep as the writer goes, loaded whole.
    const HSQOBJECT deepest = vm.Eval("{}");
    std::string refusal;
    // The root with 63 levels of tables inside it loads, and no reason is set.
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), folder.Path("nested-63.dat").c_str(), deepest, &refusal));
    std::string expected = "{\"v\"=1}";
    // Wraps {"v"=1} in 63 tables keyed "t", the shape the script writes.
    for (int level = 0; level < 63; ++level)
        expected = "{\"t\"=" + expected + "}";
    EXPECT_EQ(vm.Dump(deepest), expected);
    EXPECT_EQ(refusal, "");

    // At 64 and 70 levels the load is refused with the depth reason, and keep = 0 stays untouched.
    // Each call overwrites refusal.
    for (const char* name : {"nested-64.dat", "nested-70.dat"}) {
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        EXPECT_FALSE(GX4::LoadTable(vm.Vm(), folder.Path(name).c_str(), target, &refusal)) << name;
        EXPECT_EQ(refusal, "nested deeper than 64 levels") << name;
        EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}") << name;
    }

    const HSQOBJECT texts = vm.Eval("{}");
    EXPECT_TRUE(GX4::LoadTable(vm.Vm(), folder.Path("texts.dat").c_str(), texts));
    // The lengths are given so the NUL bytes stay in the strings; the quoted k\0x, for example, is
    // five characters.
    const std::string k("\"k\0x\"", 5), ab("\"ab\0cd\"", 7), x0("\"x\0\"", 4);
    // The script writes three slots: k\0x to ab\0cd, x to x\0, and e to the empty text. The dump
    // sorts them by quoted key, so e comes first and x last.
    EXPECT_EQ(vm.Dump(texts), "{\"e\"=\"\"," + k + "=" + ab + ",\"x\"=" + x0 + "}");
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

}  // namespace
