#include "zan/view/text/ReadNumber.h"

namespace Zan {

int ReadNumber(const char*& cursor)
{
    constexpr long long kLargest = 2147483647;
    long long value = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        // Saturates instead of overflowing: tag numbers are free text.
        if (value < kLargest)
            value = value * 10 + (*cursor - '0');
        if (value > kLargest)
            value = kLargest;
        ++cursor;
    }
    return static_cast<int>(value);
}

}  // namespace Zan
