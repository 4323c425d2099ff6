#include "core/files/PackageFileReader.h"
#include "core/files/TextLineReader.h"
#include "tests/fuzz/support/MemoryInputFile.h"

#include <algorithm>
#include <string>

// The first byte gives the number of delimiter bytes (0 to 3) that follow; the rest is the text.
// Every call must take at least one byte until the text ends, and never more than there are.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t delimiterCount = std::min<std::size_t>(data[0] & 3, size - 1);
    const std::string delimiters(reinterpret_cast<const char*>(data + 1), delimiterCount);
    const std::size_t textStart = 1 + delimiterCount;
    GX4::PackageFileReader reader;
    if (!reader.OpenFromPackage(MemoryInputFile(data + textStart, size - textStart).c_str(), nullptr))
        return 0;
    std::size_t taken = 0;
    for (;;) {
        const std::uint32_t before = reader.GetPosition();
        const std::string line = GX4::ReadTextLine(reader, delimiters.c_str());
        if (line.empty())
            break;
        if (reader.GetPosition() <= before)
            __builtin_trap();
        taken += line.size();
    }
    if (taken > size - textStart || reader.GetPosition() != size - textStart)
        __builtin_trap();
    return 0;
}
