#include "core/files/PackageKey.h"

#include <cstddef>

namespace GX4 {

// Generated at configure time from the key file named by VIREO_ARCHIVE_KEY: its public half only,
// as 32-bit words, most significant first.
extern const std::uint32_t kProgramKeyModulusWords[];
extern const std::size_t kProgramKeyModulusWordCount;
extern const std::uint32_t kProgramKeyExponent;

PackageKey BuildPackageKey()
{
    PackageKey key;
    import_bits(key.modulus, kProgramKeyModulusWords, kProgramKeyModulusWords + kProgramKeyModulusWordCount, 32,
                true);
    key.exponent = kProgramKeyExponent;
    key.blockSize = key.modulus == 0 ? 0 : static_cast<std::uint32_t>(msb(key.modulus) / 8 + 1);
    return key;
}

}  // namespace GX4
