#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// Collects, for measuring the game loop's pacing, how far each of its waits overshot its
// deadline and what each normal-mode iteration did before it waited: when it started and how
// long its tick, its drawing and the device's present took. The loop records only when it is
// given one. Written by the game thread; read by any thread.
class PacingRecorder {
public:
    // Nanoseconds of one iteration; start is on the steady clock.
    struct Iteration {
        std::int64_t start = 0;
        std::int64_t tick = 0;
        std::int64_t draw = 0;  // RenderFrame without the present
        std::int64_t present = 0;

        // Everything the game thread does for the frame but the pacing wait.
        std::int64_t Frame() const { return tick + draw + present; }
    };

    void RecordOvershoot(std::int64_t nanoseconds)
    {
        std::lock_guard lock(mutex_);
        overshoots_.push_back(nanoseconds);
    }

    // The present of the frame being drawn (RenderFrame's part).
    void RecordPresent(std::int64_t nanoseconds)
    {
        std::lock_guard lock(mutex_);
        present_ += nanoseconds;
    }

    // The iteration's tick and whole RenderFrame; the present recorded since the last call is
    // taken out of the drawing.
    void RecordIteration(std::int64_t start, std::int64_t tick, std::int64_t renderFrame)
    {
        std::lock_guard lock(mutex_);
        iterations_.push_back(Iteration{start, tick, renderFrame - present_, present_});
        present_ = 0;
    }

    std::vector<std::int64_t> Overshoots() const
    {
        std::lock_guard lock(mutex_);
        return overshoots_;
    }

    std::vector<Iteration> Iterations() const
    {
        std::lock_guard lock(mutex_);
        return iterations_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::int64_t> overshoots_;
    std::vector<Iteration> iterations_;
    std::int64_t present_ = 0;
};
