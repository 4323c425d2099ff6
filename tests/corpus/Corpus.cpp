/*
 * Finds and reads the test corpus made at build time. Folder checks marker files and fails the
 * calling test without stopping it when the corpus is absent. The readers load a file's raw bytes,
 * a width and height pair, or rows of hex-encoded cells. None of them reports a missing file; each
 * returns what it could read, which is then empty or false.
 */
#include "tests/corpus/Corpus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace Corpus {

std::filesystem::path Folder()
{
    const std::filesystem::path folder = VIREO_CORPUS_DIR;
    // A missing marker names, on its first line, the tools the corpus build lacked; with no such
    // marker, the absence of complete means the corpus was never built.
    if (std::filesystem::exists(folder / "missing")) {
        std::ifstream in(folder / "missing");
        std::string tools;
        std::getline(in, tools);
        ADD_FAILURE() << "the corpus tools are not installed (" << tools << "): run scripts/setup";
    } else if (!std::filesystem::exists(folder / "complete")) {
        ADD_FAILURE() << "no corpus at " << folder << ": build the test_corpus target";
    }
    // The folder is returned even after a failure, so callers carry on and fail on their own file
    // reads.
    return folder;
}

std::filesystem::path File(const std::string& relative)
{
    return Folder() / relative;
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ReadSize(const std::filesystem::path& path, int& width, int& height)
{
    std::ifstream in(path);
    return static_cast<bool>(in >> width >> height);
}

std::vector<std::vector<std::string>> ReadCells(const std::filesystem::path& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            std::string cell;
            // Each cell is a run of hex pairs, so "ab02" gives the bytes 0xab and 0x02, and a lone
            // trailing digit is dropped; a "-" cell stays an empty string.
            if (word != "-")
                for (std::size_t i = 0; i + 1 < word.size(); i += 2)
                    cell.push_back(static_cast<char>(std::stoi(word.substr(i, 2), nullptr, 16)));
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace Corpus
