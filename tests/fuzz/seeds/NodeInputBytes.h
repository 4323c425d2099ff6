#pragma once

#include "core/files/LittleEndian.h"
#include "tests/fuzz/seeds/SeedFolder.h"

#include <cstdint>

// What the inputs of the network targets are made of, for their seed writers.
namespace Seeds {

// The framing of the datagram and message targets: a sender byte, a 16-bit length, the bytes.
inline void Frame(Bytes& into, std::uint8_t from, const Bytes& bytes)
{
    into.push_back(from);
    into.push_back(static_cast<std::uint8_t>(bytes.size()));
    into.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    into.insert(into.end(), bytes.begin(), bytes.end());
}

// A node message: kind, three zero bytes, a 32-bit sequence or version, the body.
inline Bytes Message(std::uint8_t kind, std::uint32_t sequence, const Bytes& body = {})
{
    Bytes message(8, 0);
    message[0] = kind;
    GX4::StoreU32(message.data() + 4, sequence);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

}  // namespace Seeds
