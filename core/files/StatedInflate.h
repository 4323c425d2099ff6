#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace GX4 {

// Inflates a zlib stream that states the length it inflates to, as the bodies peers and files
// carry do. False, with why in refusal (beginning "damaged" or "cut short"), unless it inflates to
// exactly rawLength bytes; a stated length past what the stream's bytes could inflate to is
// refused before anything is allocated.
bool InflateStated(const void* stream, std::uint32_t streamLength, std::uint32_t rawLength,
                   std::vector<std::uint8_t>& raw, std::string& refusal);

}  // namespace GX4
