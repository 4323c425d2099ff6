/*
 * Runs a callable on a new pthread with a chosen stack size and blocks until that thread finishes.
 */
#include "tests/core/script/ThreadWithStack.h"

#include <gtest/gtest.h>
#include <pthread.h>

void OnThreadWithStack(std::size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes, [](void* arg) -> void* { (*static_cast<std::function<void()>*>(arg))(); return nullptr; },
        &work);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(made, 0);
    // Joining before return keeps work, passed by address, alive for the thread's whole run.
    pthread_join(thread, nullptr);
}
