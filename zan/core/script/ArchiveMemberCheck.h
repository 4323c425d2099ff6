#pragma once

// The script machine trusts compiled scripts: mutated bytecode can crash it. Bytes read from an
// archive member are checked against the member's content hash in the archive's signed index
// before any of them can reach the machine. A loose file (or a reader of another kind) has no
// index to answer to and always matches. Any thread, with its own reader.

#include "zan/core/io/IFileIO.h"

#include <cstddef>
#include <cstdint>

namespace Zan {

// Whether bytes, read whole from file, are the content the archive's index was made for.
bool MatchesArchiveIndex(IFileIO& file, const std::uint8_t* bytes, std::size_t size);

// Opens path, reads it whole and checks it; false when it cannot be opened or read whole, or does
// not match.
bool FileMatchesArchiveIndex(const char* path);

}  // namespace Zan
