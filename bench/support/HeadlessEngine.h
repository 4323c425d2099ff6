#pragma once

// What engine benchmarks run on: a hidden window (headless under SDL_VIDEODRIVER=offscreen),
// the graphics object, a script machine with its "orrery" table and the System attached to it.
// One thread (the caller's) plays the game thread.

#include <squirrel.h>

#include <chrono>
#include <memory>

#include "host/win32/Win32Types.h"

namespace GX4 {
class IGraphics;
}
namespace Orrery {
class System;
}
namespace benchmark {
class State;
}

namespace Bench {

class HeadlessEngine {
public:
    HeadlessEngine(const char* name, int width, int height);
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    HWND window = nullptr;
    std::shared_ptr<GX4::IGraphics> graphics;
    HSQUIRRELVM vm = nullptr;
    std::shared_ptr<Orrery::System> system;
};

// Runs baseline and measured in alternation for every iteration and sets the counter "ratio"
// to the measured time over the baseline time.
template <class Baseline, class Measured>
void MeasureRatio(benchmark::State& state, Baseline baseline, Measured measured);

}  // namespace Bench

#include "bench/support/MeasureRatio.h"
