#pragma once

namespace Zan {

// The run of decimal digits at *cursor (no sign), which it moves past; 0 for no digits. The
// value saturates at 2147483647 however long the run, and nothing past the run is read.
int ReadNumber(const char*& cursor);

}  // namespace Zan
