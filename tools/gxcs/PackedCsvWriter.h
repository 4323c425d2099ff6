#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Fixture {

using CsvRows = std::vector<std::vector<std::string>>;

// A packed CSV file: "GXCS", one ignored byte, u32 compressed length, u32 body length, then
// the zlib stream of the body (u32 row count; per row a u32 cell count; per cell u32 length
// and bytes). Empty when the body does not compress.
std::vector<std::uint8_t> WritePackedCsv(const CsvRows& rows, std::uint8_t ignoredByte = 0);

}  // namespace Fixture
