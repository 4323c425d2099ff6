/*
 * Tests turning a GX4::CsvDocument into Squirrel values. LoadCsvDocumentToTable keys each row by
 * its first cell, and LoadCsvDocumentToArray keeps rows in order. The file-level LoadCSVtoTable,
 * LoadCSVtoArray and CreateCSV read text or packed files from disk or from a published archive,
 * while FormatCsv and SaveCSV go the other way. A "key" row names the columns and a "type" row
 * types them. Results are compared as the text vm.Dump gives, and the helpers check that the VM
 * stack is back at 0, so no loader leaves values pushed.
 */
#include "core/files/data/CsvDocument.h"
#include "core/files/data/CsvSaver.h"
#include "core/files/data/CsvTableLoader.h"

#include "tools/gxcs/PackedCsvWriter.h"

#include "ScriptTestVm.h"
#include "TestFiles.h"

#include "TestCaseName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A key row, a type row (s for string, i for integer) and two data rows. kMonstersLoaded is the
// table they load to, keyed by integer.
constexpr char kMonsters[] = "key,name,hp\ntype,s,i\n1,slime,10\n2,bat,3\n";
constexpr char kMonstersLoaded[] = "{1={\"hp\"=10,\"name\"=\"slime\"},2={\"hp\"=3,\"name\"=\"bat\"}}";

std::string LoadTableText(ScriptTestVm& vm, const std::string& text, const std::string& into = "{}", bool* result = nullptr)
{
    GX4::CsvDocument document;
    document.ParseText(text.data(), text.size());
    const HSQOBJECT table = vm.Eval(into);
    const bool loaded = GX4::LoadCsvDocumentToTable(vm.Vm(), document, table);
    if (result != nullptr)
        *result = loaded;
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
    return vm.Dump(table);
}

std::string LoadArrayText(ScriptTestVm& vm, const std::string& text, const std::string& into = "[]")
{
    GX4::CsvDocument document;
    document.ParseText(text.data(), text.size());
    const HSQOBJECT array = vm.Eval(into);
    EXPECT_TRUE(GX4::LoadCsvDocumentToArray(vm.Vm(), document, array));
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
    return vm.Dump(array);
}

struct TableCase {
    const char* name;
    const char* text;
    const char* loaded;
};

// The expected results show the rules. The first row fixes integer or string keys, so "b7" under
// integer keys reads as 0, and an empty key is kept as 0 only in the first row. Without a key row,
// rows load as arrays of the cells after the key. Missing typed cells take that type's empty
// value, and surplus cells are dropped.
const TableCase kTableCases[] = {
    {"typed columns with integer keys", kMonsters, kMonstersLoaded},
    {"string keys", "key,name,hp\ntype,s,i\na1,slime,10\na2,bat,3\n",
     "{\"a1\"={\"hp\"=10,\"name\"=\"slime\"},\"a2\"={\"hp\"=3,\"name\"=\"bat\"}}"},
    {"header words ignore case", "KEY,name\nType,i\n3,4\n", "{3={\"name\"=4}}"},
    {"hex and bool columns", "key,h,b,c\ntype,h,b,b\n1,0x1F,t,T\n2,1F,true,x\n",
     "{1={\"b\"=true,\"c\"=false,\"h\"=31},2={\"b\"=true,\"c\"=false,\"h\"=0}}"},
    {"float column", "key,f\ntype,float\n1,2.5\n2,\n", "{1={\"f\"=2.5f},2={\"f\"=0f}}"},
    {"names without types are strings", "key,a,b\n1,10,x\n", "{1={\"a\"=\"10\",\"b\"=\"x\"}}"},
    {"missing cells and extra cells", "key,a,b\ntype,i,s\n1,5\n2,6,y,z\n", "{1={\"a\"=5,\"b\"=\"\"},2={\"a\"=6,\"b\"=\"y\"}}"},
    {"names stop at the first empty cell", "key,a,,b\n1,x,y,z\n", "{1={\"a\"=\"x\"}}"},
    {"no header gives arrays", "1,a,b\n2,c\n", "{1=[\"a\",\"b\"],2=[\"c\"]}"},
    {"types only give arrays", "type,i\n1,5\n", "{1=[\"5\"]}"},
    {"later empty integer keys are skipped", "1,a\n,b\n3,c\n", "{1=[\"a\"],3=[\"c\"]}"},
    {"first empty key is stored under 0", ",a\n2,b\n", "{0=[\"a\"],2=[\"b\"]}"},
    {"empty string keys are skipped", "x,a\n,b\ny,c\n", "{\"x\"=[\"a\"],\"y\"=[\"c\"]}"},
    {"later duplicate key wins", "x,a\nx,b\n", "{\"x\"=[\"b\"]}"},
    {"key mode is fixed by the first row", "5,a\nb7,b\n", "{0=[\"b\"],5=[\"a\"]}"},
    {"three header rows keep the next row whole", "key,a\ntype,i,s\nkey,b\n1,2,3\n", "{1={\"a\"=2,\"b\"=\"3\"}}"},
    {"header rows only", "key,a\ntype,i\n", "{}"},
    {"empty text", "", "{}"},
};

class CsvToTable : public testing::TestWithParam<TableCase> {};

TEST_P(CsvToTable, Loads)
{
    ScriptTestVm vm;
    bool result = false;
    EXPECT_EQ(LoadTableText(vm, GetParam().text, "{}", &result), GetParam().loaded);
    EXPECT_TRUE(result);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvToTable, testing::ValuesIn(kTableCases), TestCaseName());

TEST(CsvToTable, KeepsOtherKeysAndRefusesMismatchedHeaders)
{
    ScriptTestVm vm;
    // Loading merges into the target: key 1 is replaced by the row and "other" is kept.
    EXPECT_EQ(LoadTableText(vm, "1,a\n", "{ [1] = 0, other = 2 }"), "{\"other\"=2,1=[\"a\"]}");
    bool result = true;
    // The name row has more cells than the type row, so the load fails and leaves the table as it
    // was.
    EXPECT_EQ(LoadTableText(vm, "key,a,b\ntype,i\n1,2,3\n", "{ k = 1 }", &result), "{\"k\"=1}");
    EXPECT_FALSE(result);
    GX4::CsvDocument document;
    document.ParseText("1,a\n");
    // The table loader refuses an array target.
    EXPECT_FALSE(GX4::LoadCsvDocumentToTable(vm.Vm(), document, vm.Eval("[]")));
}

TEST(CsvToArray, LoadsRowsInOrder)
{
    ScriptTestVm vm;
    // The array's old elements are replaced and the key column is dropped. The row with an empty
    // key is skipped, and "3" with no further cells gives an empty array.
    EXPECT_EQ(LoadArrayText(vm, "1,a,b\n2,c\n,skipped\n3\n", "[9, 9]"), "[[\"a\",\"b\"],[\"c\"],[]]");
    EXPECT_EQ(LoadArrayText(vm, kMonsters), "[{\"hp\"=10,\"name\"=\"slime\"},{\"hp\"=3,\"name\"=\"bat\"}]");
    GX4::CsvDocument document;
    document.ParseText("1,a\n");
    EXPECT_FALSE(GX4::LoadCsvDocumentToArray(vm.Vm(), document, vm.Eval("{}")));
    document.ParseText("key,a\ntype,i,i\n1,2\n");
    const HSQOBJECT kept = vm.Eval("[1]");
    EXPECT_FALSE(GX4::LoadCsvDocumentToArray(vm.Vm(), document, kept));
    // A refused load leaves the array untouched.
    EXPECT_EQ(vm.Dump(kept), "[1]");
}

TEST(CsvFiles, LooseFilesLoadWithoutAPackageFileSystem)
{
    TempFolder folder;
    ScriptTestVm vm;
    WriteDiskFile(folder.Path("monsters.csv"), kMonsters);
    const std::string path = folder.Path("monsters.csv");
    const HSQOBJECT loaded = vm.Eval("{}");
    ASSERT_TRUE(GX4::LoadCSVtoTable(vm.Vm(), path.c_str(), loaded));
    EXPECT_EQ(vm.Dump(loaded), kMonstersLoaded);
    const HSQOBJECT created = vm.Eval("{}");
    ASSERT_TRUE(GX4::CreateCSV(vm.Vm(), path.c_str(), created));
    // CreateCSV fills the table as LoadCSVtoTable does.
    EXPECT_EQ(vm.Dump(created), vm.Dump(loaded));

    EXPECT_FALSE(GX4::LoadCSVtoTable(vm.Vm(), folder.Path("absent.csv").c_str(), vm.Eval("{}")));
    // Each file loader refuses a target of the other kind.
    EXPECT_FALSE(GX4::LoadCSVtoTable(vm.Vm(), path.c_str(), vm.Eval("[]")));
    EXPECT_FALSE(GX4::LoadCSVtoArray(vm.Vm(), path.c_str(), vm.Eval("{}")));
    const HSQOBJECT rows = vm.Eval("[]");
    EXPECT_TRUE(GX4::LoadCSVtoArray(vm.Vm(), path.c_str(), rows));
    EXPECT_EQ(vm.Dump(rows), "[{\"hp\"=10,\"name\"=\"slime\"},{\"hp\"=3,\"name\"=\"bat\"}]");
}

TEST(CsvFiles, PackedFileFromTheGeneratorLoadsLikeItsText)
{
    TempFolder folder;
    ScriptTestVm vm;
    GX4::CsvDocument text;
    text.ParseText(kMonsters);
    const auto packed = Fixture::WritePackedCsv(text.Rows());
    WriteDiskFile(folder.Path("packed.csv"), packed);
    const HSQOBJECT loaded = vm.Eval("{}");
    // The same .csv name holds packed bytes here, so the loader tells the two forms apart by
    // content.
    ASSERT_TRUE(GX4::LoadCSVtoTable(vm.Vm(), folder.Path("packed.csv").c_str(), loaded));
    EXPECT_EQ(vm.Dump(loaded), kMonstersLoaded);
}

TEST(CsvFiles, WithAPackageFileSystemOnlyArchiveMembersLoad)
{
    TempFolder folder;
    ScriptTestVm vm;
    GX4::CsvDocument text;
    text.ParseText(kMonsters);
    const std::string plain = kMonsters;
    const PublishedTestArchive archive(folder.Path("test.pak"), {{"data/csv/text.csv", {plain.begin(), plain.end()}},
                                                                {"data/csv/packed.csv", Fixture::WritePackedCsv(text.Rows())}});
    ASSERT_TRUE(archive.IsOpen());
    WriteDiskFile(folder.Path("loose.csv"), kMonsters);

    // Backslash and slash spellings both name the archive member.
    for (const char* path : {"data\\csv\\text.csv", "data/csv/packed.csv"}) {
        const HSQOBJECT loaded = vm.Eval("{}");
        EXPECT_TRUE(GX4::LoadCSVtoTable(vm.Vm(), path, loaded)) << path;
        EXPECT_EQ(vm.Dump(loaded), kMonstersLoaded) << path;
    }
    // While the archive is published, a loose disk file no longer loads.
    EXPECT_FALSE(GX4::LoadCSVtoTable(vm.Vm(), folder.Path("loose.csv").c_str(), vm.Eval("{}")));
}

TEST(SaveCsv, WritesTheTextAndLoadsBackAsStrings)
{
    TempFolder folder;
    ScriptTestVm vm;
    const HSQOBJECT data = vm.Eval("{ [1] = { name = \"slime\", hp = 10, rate = 0.5, boss = false, skip = null },"
                                   "  [2] = { name = \"bat\", hp = 3 }, odd = 5 }");
    const HSQOBJECT header = vm.Eval("[\"name\", \"hp\", \"rate\", \"boss\", \"skip\"]");
    std::string text;
    ASSERT_TRUE(GX4::FormatCsv(vm.Vm(), data, header, text));
    // The header row is quoted and starts with "key", and rows end in CR LF.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "\"key\",\"name\",\"hp\",\"rate\",\"boss\",\"skip\"\r\n");
    // Floats print with six decimals, false as "false" and null as an empty cell. Row 2's missing
    // fields are empty too.
    EXPECT_NE(text.find("1,slime,10,0.500000,false,\r\n"), std::string::npos);
    EXPECT_NE(text.find("2,bat,3,,,\r\n"), std::string::npos);
    EXPECT_EQ(text.find("odd"), std::string::npos);  // a row value that is not a table is not written

    const std::string path = folder.Path("saved.csv");
    ASSERT_TRUE(GX4::SaveCSV(vm.Vm(), path.c_str(), data, header));
    EXPECT_EQ(ReadDiskFile(path), text);
    const HSQOBJECT loaded = vm.Eval("{}");
    ASSERT_TRUE(GX4::LoadCSVtoTable(vm.Vm(), path.c_str(), loaded));
    // Without a type row every column loads back as a string, so typed values do not survive the
    // round trip.
    EXPECT_EQ(vm.Dump(loaded),
              "{1={\"boss\"=\"false\",\"hp\"=\"10\",\"name\"=\"slime\",\"rate\"=\"0.500000\",\"skip\"=\"\"},"
              "2={\"boss\"=\"\",\"hp\"=\"3\",\"name\"=\"bat\",\"rate\"=\"\",\"skip\"=\"\"}}");
}

TEST(SaveCsv, WithoutHeaderRowsAreArrays)
{
    ScriptTestVm vm;
    std::string text;
    ASSERT_TRUE(GX4::FormatCsv(vm.Vm(), vm.Eval("[[1, \"a\", true], { x = 1 }, [2.25]]"), vm.Eval("null"), text));
    // Array data uses each element's index as its key and skips the table element at index 1.
    EXPECT_EQ(text, "0,1,a,true\r\n2,2.250000\r\n");
    // Header elements that are not strings keep their column, written empty.
    text.clear();
    ASSERT_TRUE(GX4::FormatCsv(vm.Vm(), vm.Eval("{ k = { a = 1 } }"), vm.Eval("[\"a\", 5]"), text));
    EXPECT_EQ(text, "\"key\",\"a\",\"\"\r\nk,1,\r\n");
    // A plain integer as data is refused.
    EXPECT_FALSE(GX4::FormatCsv(vm.Vm(), vm.Eval("5"), vm.Eval("null"), text));
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

TEST(SaveCsv, FailedSaveKeepsTheOldFile)
{
    TempFolder folder;
    ScriptTestVm vm;
    const std::string path = folder.Path("keep.csv");
    WriteDiskFile(path, "old");
    EXPECT_FALSE(GX4::SaveCSV(vm.Vm(), path.c_str(), vm.Eval("\"not a table\""), vm.Eval("null")));
    // A missing folder also fails, and neither failure touches the existing file.
    EXPECT_FALSE(GX4::SaveCSV(vm.Vm(), folder.Path("no/such/folder.csv").c_str(), vm.Eval("{}"), vm.Eval("null")));
    EXPECT_EQ(ReadDiskFile(path), "old");
    // A folder in the target's place cannot be replaced: the save fails and leaves no temporary file.
    std::filesystem::create_directory(folder.Path("dir.csv"));
    std::filesystem::create_directory(folder.Path("dir.csv/inner"));
    EXPECT_FALSE(GX4::SaveCSV(vm.Vm(), folder.Path("dir.csv").c_str(), vm.Eval("{ a = [1] }"), vm.Eval("null")));
    // The check looks for the target path with ".saving" appended.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("dir.csv.saving")));
}

}  // namespace
