#pragma once

#include "network/transport/FragmentMask.h"
#include "network/transport/TransportDatagrams.h"

#include <cstdint>
#include <vector>

namespace GX4 {

// One message of a join (a request, an acceptance, a rejection) put together from its pieces.
// Its first piece fixes which message it is: the token, value and size. A piece of any other
// message starts it over, so a stray piece never keeps the pieces of an honest one out: the
// honest sender repeats its whole message, and its next piece takes the assembly back.
// Not locked: its owner's lock (or its owner's single thread) guards it.
class FragmentAssembly {
public:
    // Takes a piece whose header IsWellFormedPiece passed. True once the message is whole.
    bool Add(const FragmentFields& piece);
    void Clear();
    bool Empty() const { return mask_.Empty(); }
    bool Complete() const { return mask_.Complete(); }
    // True when the piece belongs to the message this assembly holds.
    bool Holds(const FragmentFields& piece) const;
    std::uint32_t Token() const { return token_; }
    std::uint32_t Value() const { return value_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    const FragmentMask& Mask() const { return mask_; }

private:
    std::uint32_t token_ = 0;
    std::uint32_t value_ = 0;
    std::vector<std::uint8_t> bytes_;
    FragmentMask mask_;
};

}  // namespace GX4
