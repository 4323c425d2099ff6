#include "tests/fuzz/support/NodeFuzzHost.h"

#include <cstdint>
#include <vector>

// Messages into a server and a client as their parent or children would send them, peers that
// join and leave between them (a join resets the peer's link, a leave empties its table; a link
// may continue the one that ended, whose late messages then meet it), the nodes' own sequenced sends, whose acknowledgements the messages may bring, and the ticks that
// deliver messages to the scripts and send. Input: [from][u16 length][bytes] repeated; from
// 0xFF is a message of the client's parent, an event byte of NodeFuzzHost::Happen an event (a
// join, a leave, a rejoin, a send, a tick; the bytes being a join's request or reply), anything else a
// message of a child slot. Messages wait in the peers' inboxes until a tick.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The machine is never destroyed: the pools it allocates from are statics that may go first
    // at exit. The nodes are this input's own.
    static NodeFuzzHost& host = *new NodeFuzzHost;
    const NodeFuzzHost::Round round(host);
    std::size_t at = 0;
    std::vector<std::uint8_t> message;
    while (at + 3 <= size) {
        const std::uint8_t from = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        // A copy of exactly the message's size, so a read past its end is caught.
        message.assign(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        if (!host.Happen(from, message.data(), static_cast<std::uint32_t>(message.size())))
            host.Deliver(from, message.data(), static_cast<std::uint32_t>(message.size()));
    }
    host.Tick(2);
    return 0;
}
