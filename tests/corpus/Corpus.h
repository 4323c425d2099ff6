#pragma once

// The corpus that make-corpus wrote at build time, and the tools' own decodes beside each file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Corpus {

// The corpus folder; fails the calling test (naming what is missing) when the corpus could not
// be made.
std::filesystem::path Folder();
std::filesystem::path File(const std::string& relative);

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path);
// "width height" files.
bool ReadSize(const std::filesystem::path& path, int& width, int& height);
// Rows of cells from a .cells file (hex per cell, "-" for an empty one).
std::vector<std::vector<std::string>> ReadCells(const std::filesystem::path& path);

}  // namespace Corpus
