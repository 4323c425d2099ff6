#include "zan/core/serial/PropertyTypes.h"

#include <cstring>

namespace Zan {

std::uint32_t HashTypeName(const char* name)
{
    std::uint32_t h = 0x811C9DC5u;
    const std::size_t n = std::strlen(name);
    const std::size_t stride = n / 10 + 1;
    for (std::size_t pos = 0; pos < n; pos += stride) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(name[pos])));
        h = (h * 16777619u) ^ c;
    }
    return h;
}

std::uint32_t LegacyCodeSize(std::uint32_t code)
{
    // Codes 6 to 11 are types no class of this library has any more; their sizes still skip them.
    static constexpr std::uint32_t kSizes[] = {4, 4, 1, 0, 4, 4, 2, 2, 1, 1, 8, 8};
    return code < sizeof kSizes / sizeof kSizes[0] ? kSizes[code] : 0;
}

}  // namespace Zan
