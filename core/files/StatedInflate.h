#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GX4 {

// The inflates of zlib streams whose own length is stated, as the bodies peers and files carry
// are. A stated length is all of the stream: a stream that ends before it is damaged (refusal
// "damaged: N bytes follow the end of its stream"), whatever follows its end.

// A stream that also states the length it inflates to. False, with why in refusal (beginning
// "damaged" or "cut short"), unless it inflates to exactly rawLength bytes; a stated length past
// what the stream's bytes could inflate to is refused before anything is allocated.
bool InflateStated(const void* stream, std::uint32_t streamLength, std::uint32_t rawLength,
                   std::vector<std::uint8_t>& raw, std::string& refusal);

// A stream that does not state what it inflates to: at most maxRawLength bytes, the buffer growing
// with what really inflates. False, with why in refusal ("damaged", "cut short" or "too large"),
// unless it inflates whole within the limit.
bool InflateStatedStream(const void* stream, std::uint32_t streamLength, std::size_t maxRawLength,
                         std::vector<std::uint8_t>& raw, std::string& refusal);

}  // namespace GX4
