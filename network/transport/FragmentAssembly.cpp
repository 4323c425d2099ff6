/*
 * Collects one message's pieces into a buffer sized by its first piece, with a mask of the pieces
 * that have arrived. Add starts over when a piece's token, value, total or count differs from what
 * is held.
 */
#include "network/transport/FragmentAssembly.h"

#include <algorithm>

namespace GX4 {

bool FragmentAssembly::Holds(const FragmentFields& piece) const
{
    return !mask_.Empty() && piece.token == token_ && piece.value == value_ && piece.total == bytes_.size() &&
           piece.count == mask_.Count();
}

bool FragmentAssembly::Add(const FragmentFields& piece)
{
    if (!Holds(piece)) {
        token_ = piece.token;
        value_ = piece.value;
        bytes_.assign(piece.total, 0);
        mask_ = FragmentMask(piece.count);
    }
    // A piece already held (a repeat) changes nothing.
    if (mask_.Has(piece.index)) return mask_.Complete();
    // No bounds check here: IsWellFormedPiece already kept offset and end inside total, which
    // equals bytes_.size().
    std::copy(piece.piece, piece.piece + (piece.end - piece.offset), bytes_.begin() + piece.offset);
    mask_.Set(piece.index);
    return mask_.Complete();
}

void FragmentAssembly::Clear()
{
    token_ = 0;
    value_ = 0;
    bytes_.clear();
    mask_ = FragmentMask();
}

}  // namespace GX4
