#pragma once

#include "core/files/PackageKey.h"

#include <optional>
#include <string>

namespace GX4::Tools {

// An archive key as a key file holds it: text, one "name = value" a line, values in hex without
// 0x, big-endian ("modulus", "exponent", and "private" for the signing half); '#' lines are
// comments.
struct ArchiveKeyFile {
    PackageKey publicKey;
    std::optional<boost::multiprecision::cpp_int> privateExponent;
};

// Nothing, with error set, when the file cannot be read or lacks modulus or exponent.
std::optional<ArchiveKeyFile> LoadArchiveKeyFile(const std::string& path, std::string& error);
bool SaveArchiveKeyFile(const std::string& path, const ArchiveKeyFile& key, const std::string& comment);

// A fresh RSA key pair with a modulus of exactly bits bits and exponent 65537.
ArchiveKeyFile GenerateArchiveKey(unsigned bits);

}  // namespace GX4::Tools
