#pragma once

// Memory held through the global allocation functions of the test program that links
// CountingAllocator.cpp (which replaces them): what is held now and the most held since the
// peak was last reset. Any thread.

#include <cstddef>

namespace TestSupport {

std::size_t LiveBytes();
// The peak starts again from what is held now.
void ResetPeakBytes();
std::size_t PeakBytes();

}  // namespace TestSupport
