/*
 * Writes a byte vector to a file in binary mode, truncating it first. The result is the stream
 * state after the one write, so a path that cannot be opened also gives false.
 */
#include "tools/bytewriter/ByteWriter.h"

#include <fstream>

namespace Fixture {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace Fixture
