/*
 * Builds, copies and compares 28-byte endpoint records. Ipv4 writes the family, a big-endian port
 * and a big-endian address. Read and Write copy exactly kBytes to or from the caller's buffer.
 * Every comparison goes through Identity, which keeps only the bytes that name an endpoint, so
 * records that differ elsewhere still compare equal and order together.
 */
#include "network/transport/EndpointRecord.h"

#include "core/files/ByteCursor.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace GX4 {

namespace {

constexpr std::size_t kPortAt = 2;
constexpr std::size_t kIpv4At = 4;
constexpr std::size_t kIpv6At = 8;
constexpr std::size_t kScopeAt = 24;

std::uint32_t LoadBigU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The bytes that make an endpoint what it is, in one comparable string.
std::array<std::uint8_t, 24> Identity(const EndpointRecord& record)
{
    // Layout: bytes 0 to 3 hold family and port, then either the 16-byte IPv6 address and 4-byte
    // scope, or the 4-byte IPv4 address with the rest left zero.
    std::array<std::uint8_t, 24> id{};
    std::memcpy(id.data(), record.bytes.data(), 4);  // family and port
    if (record.Family() == EndpointRecord::kFamilyIpv6) {
        std::memcpy(id.data() + 4, record.bytes.data() + kIpv6At, 16);
        std::memcpy(id.data() + 20, record.bytes.data() + kScopeAt, 4);
    } else {
        std::memcpy(id.data() + 4, record.bytes.data() + kIpv4At, 4);
    }
    return id;
}

}  // namespace

EndpointRecord EndpointRecord::Ipv4(std::uint32_t address, std::uint16_t port)
{
    EndpointRecord record;
    StoreU16(record.bytes.data(), kFamilyIpv4);
    record.bytes[kPortAt] = static_cast<std::uint8_t>(port >> 8);
    record.bytes[kPortAt + 1] = static_cast<std::uint8_t>(port);
    for (int i = 0; i < 4; ++i) {
        // Big-endian: address 0x7F000001 with port 0x1F90 gives address bytes 7F 00 00 01 and port
        // bytes 1F 90.
        record.bytes[kIpv4At + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    }
    return record;
}

// Reads exactly kBytes from source, so the caller must supply that many.
EndpointRecord EndpointRecord::Read(const std::uint8_t* source)
{
    EndpointRecord record;
    std::memcpy(record.bytes.data(), source, kBytes);
    return record;
}

void EndpointRecord::Write(std::uint8_t* target) const
{
    std::memcpy(target, bytes.data(), kBytes);
}

std::uint16_t EndpointRecord::Family() const
{
    return LoadU16(bytes.data());
}

std::uint16_t EndpointRecord::Port() const
{
    return static_cast<std::uint16_t>(bytes[kPortAt] << 8 | bytes[kPortAt + 1]);
}

Host::Ipv4Endpoint EndpointRecord::ToIpv4() const
{
    return Host::Ipv4Endpoint{LoadBigU32(bytes.data() + kIpv4At), Port()};
}

bool EndpointRecord::SameAs(const EndpointRecord& other) const
{
    return Identity(*this) == Identity(other);
}

bool EndpointRecord::SameAddress(const EndpointRecord& other) const
{
    std::array<std::uint8_t, 24> mine = Identity(*this);
    std::array<std::uint8_t, 24> theirs = Identity(other);
    // Identity keeps the port at the record's offsets 2 and 3, so zeroing them there leaves only
    // family, address and scope to compare.
    mine[kPortAt] = mine[kPortAt + 1] = theirs[kPortAt] = theirs[kPortAt + 1] = 0;
    return mine == theirs;
}

bool EndpointRecord::operator<(const EndpointRecord& other) const
{
    // Byte-by-byte order of identities: family bytes first, then port, then address.
    return Identity(*this) < Identity(other);
}

}  // namespace GX4
