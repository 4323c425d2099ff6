/*
 * Serializes each check against the shared pace under one lock.
 */
#include "network/node/AnswerPace.h"

namespace Orrery {

bool AnswerPace::Take(std::uint32_t nowMs)
{
    std::lock_guard guard(lock_);
    return pace_.Take(nowMs, 1);
}

}  // namespace Orrery
