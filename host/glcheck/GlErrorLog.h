#pragma once

// The OpenGL errors of test and debug builds. The device stand-in records every GL error it sees
// (from the context's debug output, or from error checks after groups of calls where the context
// has none), named by the call; the test runner fails the test during which one was recorded.
// Release builds record nothing. Any thread may call these.

#include <string>
#include <vector>

namespace Host::GlErrorLog {

void Record(std::string error);
// The errors recorded since the last Take, oldest first; the log is empty afterwards.
std::vector<std::string> Take();

}  // namespace Host::GlErrorLog
