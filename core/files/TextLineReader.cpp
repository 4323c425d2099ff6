#include "core/files/TextLineReader.h"

#include "core/files/PackageFileReader.h"
#include "core/files/PathHash.h"

#include <cstdint>

namespace GX4 {
namespace {

// Delimiters are compared as signed chars against the unsigned byte read, so delimiters of
// 0x80 and above never match.
bool IsDelimiter(unsigned char byte, const char* delimiters)
{
    for (const char* d = delimiters; *d != '\0'; ++d) {
        if (static_cast<int>(static_cast<signed char>(*d)) == static_cast<int>(byte))
            return true;
    }
    return false;
}

}  // namespace

std::string ReadTextLine(PackageFileReader& reader, const char* delimiters)
{
    if (delimiters == nullptr)
        delimiters = "";
    std::string line;
    bool firstSingleByte = true;
    unsigned char byte = 0;
    while (reader.Read(&byte, 1)) {
        if (Host::IsArchivePathLeadByte(byte)) {
            unsigned char trail = 0;
            line.push_back(static_cast<char>(byte));
            if (!reader.Read(&trail, 1))
                break;
            line.push_back(static_cast<char>(trail));
            continue;
        }
        // A line that starts with a delimiter keeps it: the first single-byte character of a
        // call is always taken.
        if (!firstSingleByte && IsDelimiter(byte, delimiters))
            break;
        firstSingleByte = false;
        line.push_back(static_cast<char>(byte));
    }
    return line;
}

}  // namespace GX4
