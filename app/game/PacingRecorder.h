#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Collects how far each of the game loop's waits overshot its deadline and how long each
// iteration worked (ticks and frame) before it waited, for measuring the loop's pacing. The loop
// records only when it is given one.
class PacingRecorder {
public:
    void RecordOvershoot(std::int64_t nanoseconds)
    {
        std::lock_guard lock(mutex_);
        overshoots_.push_back(nanoseconds);
    }

    void RecordWork(std::int64_t nanoseconds)
    {
        std::lock_guard lock(mutex_);
        workTimes_.push_back(nanoseconds);
    }

    std::vector<std::int64_t> Overshoots() const
    {
        std::lock_guard lock(mutex_);
        return overshoots_;
    }

    std::vector<std::int64_t> WorkTimes() const
    {
        std::lock_guard lock(mutex_);
        return workTimes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> overshoots_;
    std::vector<std::int64_t> workTimes_;
};
