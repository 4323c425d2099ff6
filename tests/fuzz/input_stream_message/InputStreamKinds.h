#pragma once

#include "network/node/NodeMessages.h"

#include <cstdint>
#include <iterator>

// The message kinds of the input_stream_message target: it turns a message's first byte k into
// the kind kKinds[k % 7], so every input reaches the input and streaming receivers. Its seeds
// name a kind by IndexOf.
namespace InputStreamKinds {

using Kind = Orrery::NodeMessages::Kind;

inline constexpr Kind kKinds[] = {Kind::InputSessionStart, Kind::InputFrames, Kind::InputPeerRetired, Kind::StreamRequest,
                                  Kind::StreamHeader,      Kind::StreamInput, Kind::StreamEnd};

inline std::uint8_t Forced(std::uint8_t first)
{
    return kKinds[first % std::size(kKinds)];
}

// The first byte the target turns into kind.
constexpr std::uint8_t IndexOf(Kind kind)
{
    for (std::uint8_t k = 0; k < std::size(kKinds); ++k)
        if (kKinds[k] == kind) return k;
    return 0xFF;
}

}  // namespace InputStreamKinds
