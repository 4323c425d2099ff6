#pragma once

#include <array>
#include <cstdint>

namespace GX4 {

// Peers meet only when their session ids are equal.
using SessionId = std::array<std::uint8_t, 16>;

// The program's own namespace identifier, bytes in the order written.
SessionId ProgramNamespace();
// Parses 32 hexadecimal digits (dashes allowed between them); all zero when malformed.
SessionId ParseSessionId(const char* digits);
// Without a name: the namespace itself; with one: the name-based (SHA-1, version 5) UUID of
// the namespace followed by the name's bytes.
SessionId MakeSessionId(const SessionId& nameSpace, const char* name);

}  // namespace GX4
