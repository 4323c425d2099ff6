#include "app/startup/null/NullGraphics.h"

#include <thread>

namespace Vireo {

bool NullGraphicsContext::Present(std::uint32_t)
{
    if (*vsync_) {
        // The next vertical blank of a 60 Hz display.
        const Clock::time_point now = Clock::now();
        nextBlank_ = nextBlank_ > now ? nextBlank_ : now;
        std::this_thread::sleep_until(nextBlank_);
        nextBlank_ += kRefreshPeriod;
    }
    return true;
}

}  // namespace Vireo
