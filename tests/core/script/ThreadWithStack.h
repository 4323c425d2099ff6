#pragma once

#include <cstddef>
#include <functional>

// Runs work on a thread of its own with a stack of the given size, and waits for it.
void OnThreadWithStack(std::size_t stackBytes, std::function<void()> work);
