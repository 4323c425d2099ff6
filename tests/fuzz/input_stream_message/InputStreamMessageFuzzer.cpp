#include "tests/fuzz/input_stream_message/InputStreamKinds.h"
#include "tests/fuzz/support/NodeFuzzHost.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Lockstep and streaming messages into a server that plays and streams a three-player match and
// a client that plays one and watches a stream, both begun afresh for every input, with the
// ticks that run what they post and a frame of the game after each message. Input: [from][u16
// length][bytes] repeated; from 0xFF is the client's parent, an event byte of NodeFuzzHost an
// event (the game ending play, the next match beginning, peers coming and going), anything else
// a child slot. The first byte of every message is forced into the input and streaming kinds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The machine is never destroyed: the pools it allocates from are statics that may go first
    // at exit. The nodes and their match are this input's own.
    static NodeFuzzHost& host = *new NodeFuzzHost;
    const NodeFuzzHost::Round round(host);
    host.BeginMatch();
    std::size_t at = 0;
    std::vector<std::uint8_t> message;
    while (at + 3 <= size) {
        const std::uint8_t from = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        message.assign(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if (!host.Happen(from, message.data(), static_cast<std::uint32_t>(message.size()))) {
            if (!message.empty()) message[0] = InputStreamKinds::Forced(message[0]);
            host.Deliver(from, message.data(), static_cast<std::uint32_t>(message.size()));
        }
        host.Tick(1);
        host.Play();
    }
    host.Tick(2);
    return 0;
}
