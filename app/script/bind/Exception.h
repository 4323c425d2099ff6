#pragma once

#include <stdexcept>
#include <string>

namespace Sqrat {

// A failed script call or an argument the binding cannot convert. Bound functions may throw it:
// the binding turns it into a script error with the same text, so it never crosses the Squirrel
// C API. Function calls that fail throw it with the machine's last error text.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

}  // namespace Sqrat
