#include "tests/fuzz/support/NodeFuzzHost.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Lockstep and streaming messages into a server that plays and streams a three-player match and
// a client that plays one and watches a stream, both begun afresh for every input, with the ticks
// that run what they post. Input: [from][u16 length][message] repeated; from 0xFF is the client's
// parent, anything else a child slot. The first byte of every message is forced into the input
// and streaming kinds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kinds[] = {4, 7, 9, 10, 11, 12, 13};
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
        if (!message.empty()) message[0] = kinds[message[0] % sizeof kinds];
        host.Deliver(from, message.data(), static_cast<std::uint32_t>(message.size()));
        host.Tick(1);
        host.server->SyncInput();
        host.client->SyncInput();
        host.client->StreamingPlay();
    }
    host.Tick(2);
    return 0;
}
