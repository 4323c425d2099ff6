#pragma once

#include <cstdint>
#include <string>

namespace Zan {

// Tags for the two property types that files store as 4 bytes whatever the platform's long is.
struct Long {};
struct ULong {};

// The six property value types: what the member is, the legacy type code and value size in
// property blocks, and the type name hashed into the type id.
template <class V>
struct PropertyType;

template <>
struct PropertyType<int> {
    using Stored = std::int32_t;
    static constexpr std::uint32_t kLegacyCode = 0;
    static constexpr std::uint32_t kSize = 4;
    static constexpr const char* kName = "int";
};
template <>
struct PropertyType<float> {
    using Stored = float;
    static constexpr std::uint32_t kLegacyCode = 1;
    static constexpr std::uint32_t kSize = 4;
    static constexpr const char* kName = "float";
};
template <>
struct PropertyType<bool> {
    using Stored = bool;
    static constexpr std::uint32_t kLegacyCode = 2;
    static constexpr std::uint32_t kSize = 1;
    static constexpr const char* kName = "bool";
};
template <>
struct PropertyType<std::string> {
    using Stored = std::string;
    static constexpr std::uint32_t kLegacyCode = 3;
    // Only compared in schema blocks; the value itself is length-prefixed.
    static constexpr std::uint32_t kSize = 28;
    static constexpr const char* kName =
        "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >";
};
template <>
struct PropertyType<ULong> {
    using Stored = std::uint32_t;
    static constexpr std::uint32_t kLegacyCode = 4;
    static constexpr std::uint32_t kSize = 4;
    static constexpr const char* kName = "unsigned long";
};
template <>
struct PropertyType<Long> {
    using Stored = std::int32_t;
    static constexpr std::uint32_t kLegacyCode = 5;
    static constexpr std::uint32_t kSize = 4;
    static constexpr const char* kName = "long";
};

inline constexpr std::uint32_t kStringLegacyCode = 3;

// The type id of a type name: FNV-1 over every (n / 10 + 1)-th byte, each sign-extended.
std::uint32_t HashTypeName(const char* name);

// The value size of a stored legacy code, used to skip values; 0 for codes it does not know
// (and for strings, which are skipped by their own length).
std::uint32_t LegacyCodeSize(std::uint32_t code);

}  // namespace Zan
