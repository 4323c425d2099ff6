#include "host/glcheck/GlErrorLog.h"

#include <mutex>
#include <utility>

namespace Host::GlErrorLog {
namespace {

// Bounded: a run that errs every frame should not grow without end.
constexpr std::size_t kMaxErrors = 64;

struct Log {
    std::mutex mutex;
    std::vector<std::string> errors;
};

Log& TheLog()
{
    static Log log;
    return log;
}

}  // namespace

void Record(std::string error)
{
    Log& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (log.errors.size() < kMaxErrors)
        log.errors.push_back(std::move(error));
}

std::vector<std::string> Take()
{
    Log& log = TheLog();
    std::lock_guard lock(log.mutex);
    return std::exchange(log.errors, {});
}

}  // namespace Host::GlErrorLog
