/*
 * Keeps one fault note per thread: noting overwrites any earlier note, taking returns it and
 * leaves it empty.
 */
#include "zan/core/serial/ReadFault.h"

#include <utility>

namespace Zan {

namespace {

std::string& ThisThreadsFault()
{
    static thread_local std::string fault;
    return fault;
}

}  // namespace

void NoteReadFault(std::string fault)
{
    ThisThreadsFault() = std::move(fault);
}

std::string TakeReadFault()
{
    return std::exchange(ThisThreadsFault(), std::string());
}

}  // namespace Zan
