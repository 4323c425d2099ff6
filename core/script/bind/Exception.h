#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace Sqrat {

// A failed script call or an argument the binding cannot convert. Bound functions may throw it:
// the binding turns it into a script error with the same text, so it never crosses the Squirrel
// C API. Function calls that fail throw it with the machine's last error text, and the call
// stack the error unwound when one was recorded (see ErrorRecord.h).
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, std::string callStack = std::string())
        : std::runtime_error(message), callStack_(std::move(callStack))
    {
    }
    std::string Message() const { return what(); }
    const std::string& CallStack() const { return callStack_; }

private:
    std::string callStack_;
};

}  // namespace Sqrat
