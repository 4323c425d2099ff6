#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <cstdint>

namespace GX4 {

// An RSA public key for archive indexes: blocks of blockSize bytes, modulus of blockSize * 8 bits.
struct PackageKey {
    std::uint32_t blockSize = 0;
    boost::multiprecision::cpp_int exponent;
    boost::multiprecision::cpp_int modulus;
};

// The program's own archive key: the public half of the key file named by the build setting
// VIREO_ARCHIVE_KEY, built into the program. Start-up passes it to PackageFileSystem::Open.
PackageKey BuildPackageKey();

}  // namespace GX4
