#pragma once

#include <functional>

namespace GX4 {

// What a device resource does around a device reset: `lost` before it (release what the reset
// destroys), `restore` after a successful one (rebuild). Either may be empty.
class RestoreCallback {
public:
    std::function<void()> lost;
    std::function<void()> restore;
};

}  // namespace GX4
