#pragma once

#include <cstdint>

namespace GX4 {

inline constexpr int kInputButtons = 12;
inline constexpr int kInputAnalogs = 6;

// One input sample of a logical device. Axes and buttons count the ticks they have been held
// (the negative side of an axis counts down); the release values hold the count on the tick
// the input was let go.
struct INPUTDEVICESTATE {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t b[kInputButtons] = {};
    std::int32_t xr = 0;
    std::int32_t yr = 0;
    std::int32_t br[kInputButtons] = {};
    float analog[kInputAnalogs] = {};  // 0, 1: stick x and y; 3, 4: rotation stick x and y
    float direction = 0.0f;
    float power = 0.0f;
};
static_assert(sizeof(INPUTDEVICESTATE) == 144);

// Which physical device and which of its keys or input codes make up a sample. A negative
// code is not assigned.
struct INPUTDEVICEASSIGN {
    static constexpr std::int32_t kKeyboard = -1;
    static constexpr std::int32_t kNone = -2;

    std::int32_t device = kNone;
    std::int32_t up = -1;
    std::int32_t down = -1;
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::int32_t analogX = -1;
    std::int32_t analogY = -1;
    std::int32_t rotateX = -1;
    std::int32_t rotateY = -1;
    std::int32_t b[kInputButtons] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
static_assert(sizeof(INPUTDEVICEASSIGN) == 21 * 4);

}  // namespace GX4
