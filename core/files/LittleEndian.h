#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace GX4 {

// File fields are little-endian whatever the machine; read and write them byte by byte.
inline std::uint32_t LoadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline void StoreU32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::uint16_t LoadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline void StoreU16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

// A float stored as its IEEE bits.
inline float FloatFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline float LoadF32(const std::uint8_t* p) { return FloatFromBits(LoadU32(p)); }

// Any plain number of 1, 2, 4 or 8 bytes (integers, enums, floats), assembled from its bytes.
template <class V>
V LoadLittle(const std::uint8_t* p)
{
    static_assert(std::is_arithmetic_v<V> || std::is_enum_v<V>);
    using Bits = std::conditional_t<sizeof(V) == 1, std::uint8_t,
                 std::conditional_t<sizeof(V) == 2, std::uint16_t,
                 std::conditional_t<sizeof(V) == 4, std::uint32_t, std::uint64_t>>>;
    static_assert(sizeof(Bits) == sizeof(V));
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(V); ++i)
        bits |= static_cast<Bits>(Bits{p[i]} << (8 * i));
    return std::bit_cast<V>(bits);
}

// The inverse of LoadLittle: value's bytes, lowest first.
template <class V>
void StoreLittle(std::uint8_t* p, V value)
{
    static_assert(std::is_arithmetic_v<V> || std::is_enum_v<V>);
    using Bits = std::conditional_t<sizeof(V) == 1, std::uint8_t,
                 std::conditional_t<sizeof(V) == 2, std::uint16_t,
                 std::conditional_t<sizeof(V) == 4, std::uint32_t, std::uint64_t>>>;
    static_assert(sizeof(Bits) == sizeof(V));
    const auto bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(V); ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace GX4
