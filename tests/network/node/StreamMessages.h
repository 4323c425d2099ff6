#pragma once

// Streaming messages as a spectator or a parent writes them, for the streaming tests.

#include "core/files/LittleEndian.h"
#include "network/node/NodeMessages.h"
#include "tests/network/node/FakeTransport.h"

#include <cstdint>
#include <vector>

namespace NetTest {

// A StreamRequest for the words of match `id`, holding counts[i] words of device i.
inline std::vector<std::uint8_t> Request(std::uint32_t id, const std::vector<std::uint32_t>& counts)
{
    std::vector<std::uint8_t> m = Message(Orrery::NodeMessages::StreamRequest, id, {0, 0, 0, 0});
    for (std::uint32_t c : counts) {
        m.resize(m.size() + 4);
        GX4::StoreU32(m.data() + m.size() - 4, c);
    }
    return m;
}

// A StreamRequest for header piece k, as a spectator without a match asks.
inline std::vector<std::uint8_t> HeaderRequest(std::uint32_t k)
{
    std::vector<std::uint8_t> m = Message(Orrery::NodeMessages::StreamRequest, 0, {0, 0, 0, 0});
    GX4::StoreU32(m.data() + Orrery::NodeMessages::StreamRequestFields::kFragmentAt, k);
    return m;
}

// A StreamHeader piece with the fields given, whether or not they agree, and `chunk` bytes.
inline std::vector<std::uint8_t> HeaderPiece(std::uint8_t devices, std::uint32_t id, std::uint8_t k, std::uint8_t n,
                                             std::uint16_t start, std::uint16_t end, std::uint16_t total,
                                             std::size_t chunk)
{
    namespace Msg = Orrery::NodeMessages;
    using Header = Msg::StreamHeaderFields;
    std::vector<std::uint8_t> m(Header::kFixedBytes + chunk, 0);
    m[Msg::kKindAt] = Msg::StreamHeader;
    m[Header::kDeviceCountAt] = devices;
    GX4::StoreU32(m.data() + Header::kIdAt, id);
    m[Header::kIndexAt] = k;
    m[Header::kCountAt] = n;
    GX4::StoreU16(m.data() + Header::kStartAt, start);
    GX4::StoreU16(m.data() + Header::kEndAt, end);
    GX4::StoreU16(m.data() + Header::kTotalAt, total);
    return m;
}

}  // namespace NetTest
