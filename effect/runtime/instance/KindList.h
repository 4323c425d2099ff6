#pragma once

// Dispatch over a list of kind entries: a std::tuple of empty structs, each naming its kind
// (kKind) and the types that go with it. Used for the emitter kinds stepped on the host and for
// the modifier kinds.

#include <cstdint>
#include <tuple>

namespace pfx::obj {

// Calls visit with a pointer to the entry of List whose kKind is kind (only its type is of use);
// false when no entry is.
template <class List, class Visit>
bool WithKindEntry(std::int32_t kind, Visit&& visit)
{
    return std::apply(
        [&](auto... entries) { return ((kind == decltype(entries)::kKind ? (visit(&entries), true) : false) || ...); },
        List{});
}

}  // namespace pfx::obj
