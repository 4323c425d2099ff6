/*
 * Measures how much stack the calling thread has left, as the distance from its current frame down
 * to the lowest address of its stack. That lowest address is read once per thread from pthread's
 * attributes and cached.
 */
#include "host/os/StackRoom.h"

#include <pthread.h>

#include <cstdint>

namespace Host {

namespace {

// The lowest address of the calling thread's stack, read once a thread; 0 when unknown.
std::uintptr_t StackLowest()
{
    // thread_local runs the lambda once on each thread, so each thread keeps its own stack's
    // bound.
    thread_local const std::uintptr_t lowest = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return std::uintptr_t{0};
        void* address = nullptr;
        std::size_t size = 0;
        const int got = pthread_attr_getstack(&attributes, &address, &size);
        pthread_attr_destroy(&attributes);
        // pthread_attr_getstack gives the stack's lowest address, whatever way the stack grows.
        return got == 0 ? reinterpret_cast<std::uintptr_t>(address) : std::uintptr_t{0};
    }();
    return lowest;
}

}  // namespace

std::size_t StackRoomLeft()
{
    const std::uintptr_t lowest = StackLowest();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // An unknown bound reports unlimited room, so callers' checks always pass rather than fail.
    if (lowest == 0)
        return SIZE_MAX;
    // A frame at or below the bound gives 0 rather than a wrapped huge value.
    return here > lowest ? here - lowest : 0;
}

}  // namespace Host
