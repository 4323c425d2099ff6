#pragma once

namespace Host {

// The debugger output of the Parts: the text (code page 932) goes to standard error as UTF-8,
// unchanged otherwise. Any thread.
void OutputDebugStringA(const char* text);

}  // namespace Host
