#pragma once

namespace Host {

// Debug traces that would go to an attached debugger: with no such thing here, the text (code
// page 932) goes to standard error as UTF-8, unchanged otherwise. Any thread.
void OutputDebugStringA(const char* text);

}  // namespace Host
