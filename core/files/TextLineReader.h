#pragma once

#include <string>

namespace GX4 {

class PackageFileReader;

// Reads one text line byte by byte (descrambled like every member read). Code page 932
// characters are kept whole; the line ends at any delimiter byte, which is consumed and not
// returned, except that the first single-byte character of a call is always kept. Returns the
// text read, empty at the end of the file. This is the script reader's "fgets".
std::string ReadTextLine(PackageFileReader& reader, const char* delimiters);

}  // namespace GX4
