#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace Orrery {

// A shared pointer one thread replaces while others read it. Not std::atomic<std::shared_ptr>:
// libstdc++ 12 lets go of that one's internal lock after a load with a relaxed write, so a load's
// read of the pointer is not ordered before the next store's write of it (a data race inside the
// library, which ThreadSanitizer reports). Threads: any.
template <typename T>
class SharedSlot {
public:
    SharedSlot() = default;
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    std::shared_ptr<T> load() const
    {
        std::lock_guard guard(lock_);
        return value_;
    }

    void store(std::shared_ptr<T> value)
    {
        {
            std::lock_guard guard(lock_);
            value_.swap(value);
        }
        // The pointer replaced is let go outside the lock: what it frees may read slots too.
    }

    void operator=(std::shared_ptr<T> value) { store(std::move(value)); }

private:
    mutable std::mutex lock_;
    std::shared_ptr<T> value_;
};

}  // namespace Orrery
