// Tables Python's csv module wrote, read by the program's two CSV readers and compared cell for
// cell with Python's own reading; and tables the program saves, read back by Python.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/files/data/CsvDocument.h"
#include "tests/corpus/Corpus.h"
#include "zan/core/libzan/StringArray2D.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using CSV = Zan::ScriptAPI::StringArray2D;

TEST(TableCorpusTest, TheScriptCsvClassReadsWhatPythonWrote)
{
    for (const char* name : {"quoted", "quote-all", "shift-jis"}) {
        CSV csv;
        ASSERT_TRUE(csv.Load(Corpus::File(std::string("tables/") + name + ".csv").string())) << name;
        EXPECT_EQ(csv.Rows(), Corpus::ReadCells(Corpus::File(std::string("tables/") + name + ".cells"))) << name;
    }
}

// The engine's table reader has no escape for a quote and ends a row at every line feed; a
// file within those rules reads as Python reads it.
TEST(TableCorpusTest, TheEngineTableReaderReadsWhatPythonWrote)
{
    GX4::CsvDocument document;
    ASSERT_TRUE(document.Load(Corpus::File("tables/plain.csv").string().c_str()));
    EXPECT_EQ(document.Rows(), Corpus::ReadCells(Corpus::File("tables/plain.cells")));
}

// Python reads back every cell the script class saved, commas and carriage returns included.
TEST(TableCorpusTest, PythonReadsWhatTheScriptCsvClassSaved)
{
    const Rows rows = {{"key", "name", "note"},
                       {"1", "comma, inside", "carriage\rreturn"},
                       {"2", "line\nfeed", "say \"hi\""},
                       {"3", "", "\xD0\xAF\xD0\x9F"},
                       {"4", "tab\there", "\x83\x5C,\x95\x5C"}};
    CSV csv;
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < rows[row].size(); ++column)
            csv.Set(static_cast<int>(column), static_cast<int>(row), rows[row][column]);
    Corpus::Folder();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vireo-table-corpus-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string saved = (folder / "saved.csv").string();
    const std::string cells = (folder / "saved.cells").string();
    ASSERT_TRUE(csv.Save(saved));
    const std::string command =
        "python3 -c \"import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='latin-1')))\n"
        "open(sys.argv[2], 'w').write(''.join(' '.join(c.encode('latin-1').hex() or '-' for c in r) + chr(10) for r in rows))\" '" +
        saved + "' '" + cells + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Corpus::ReadCells(cells), rows);
    std::filesystem::remove_all(folder);
}

}  // namespace
