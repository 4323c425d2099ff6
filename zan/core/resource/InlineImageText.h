#pragma once

// The Base64 of inline image text ("width,height,format,data"): the RFC 4648 alphabet with "="
// padding on the way out, and on the way in the decoder documents rely on: characters outside
// the alphabet are skipped, an "=" in the third or fourth place of a group ends the data, a lone
// first value adds nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zan {

std::string EncodeBase64(const std::uint8_t* bytes, std::size_t count);
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

// The C library's atoi on the text from start: white space, sign, digits; 0 without digits.
int LeadingInteger(std::string_view text);

}  // namespace Zan
