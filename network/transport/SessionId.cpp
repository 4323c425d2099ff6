/*
 * Converts session ids to and from text and names. ParseSessionId packs hexadecimal digits into 16
 * bytes, ProgramNamespace parses the built-in digits with it, and MakeSessionId derives a
 * name-based id from a namespace with Boost's SHA-1 name generator.
 */
#include "network/transport/SessionId.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>
#include <cstring>

namespace GX4 {

namespace {

constexpr char kProgramNamespace[] = "6f2d8a41c93e4b7d9a0e5c17b2f8d364";

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

SessionId ProgramNamespace()
{
    return ParseSessionId(kProgramNamespace);
}

SessionId ParseSessionId(const char* digits)
{
    SessionId id{};
    std::size_t nibble = 0;
    for (const char* p = digits; p != nullptr && *p != '\0'; ++p) {
        if (*p == '-') continue;
        const int value = HexValue(*p);
        // Any character other than a hex digit or a dash, or a 33rd digit, makes the whole input
        // malformed at once.
        if (value < 0 || nibble >= 32) return SessionId{};
        // Even-numbered digits fill a byte's high four bits and odd ones its low four, so "a7"
        // gives byte 0xA7.
        id[nibble / 2] = static_cast<std::uint8_t>(id[nibble / 2] | value << (nibble % 2 == 0 ? 4 : 0));
        ++nibble;
    }
    return nibble == 32 ? id : SessionId{};
}

SessionId MakeSessionId(const SessionId& nameSpace, const char* name)
{
    if (name == nullptr) {
        return nameSpace;
    }
    boost::uuids::uuid ns;
    std::copy(nameSpace.begin(), nameSpace.end(), ns.begin());
    // The name is hashed after the namespace bytes, up to but not including its terminator.
    const boost::uuids::uuid derived = boost::uuids::name_generator_sha1(ns)(name, std::strlen(name));
    SessionId id;
    std::copy(derived.begin(), derived.end(), id.begin());
    return id;
}

}  // namespace GX4
