#include "network/node/NetworkTableDst.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Table-update bodies as a peer sends them (the largest reader of peer bytes in a node that
// needs no script machine). Input: [u16 length][body] repeated. Every parsed entry must lie
// within the inflated data, which is at most 65,535 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    std::vector<std::uint8_t> body;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        body.assign(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        Orrery::NetworkTableDst::Update update;
        if (!Orrery::NetworkTableDst::ParseUpdate(body.data(), static_cast<std::uint32_t>(body.size()), update)) {
            continue;
        }
        std::size_t total = 0;
        for (const auto& [name, slot] : update.entries) {
            if (name.size() > 255 || slot.bytes.size() > 255) __builtin_trap();
            total += 2 + name.size() + slot.bytes.size();
        }
        if (total > 65535) __builtin_trap();
    }
    return 0;
}
