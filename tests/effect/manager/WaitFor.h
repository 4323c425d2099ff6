#pragma once

// Waits for a condition another thread (the effect loader) makes true; the machine may be busy,
// so generously, and longer in the sanitizer builds.

#include <chrono>
#include <thread>

#include "tests/support/TimingFactor.h"

namespace Orrery::Testing {

template <class Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::Scaled(std::chrono::seconds(10));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Orrery::Testing
