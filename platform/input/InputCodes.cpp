/*
 * Decodes input codes against one DIJOYSTATE. Axis codes read an axis as a float, where the ±1000
 * range gives ±1. Button codes read rgbButtons, half-axis codes compare an axis with a threshold,
 * and hat codes read directions from the first hat.
 */
#include "platform/input/InputCodes.h"

namespace GX4 {
namespace {

// Half of the ±1000 axis range.
constexpr LONG kPushedThreshold = 500;
constexpr DWORD kHatRight = 9000;
constexpr DWORD kHatDown = 18000;
constexpr DWORD kHatLeft = 27000;

// Index 0 to 5 picks X, Y, Z, Rx, Ry or Rz; callers keep the index in that range.
LONG AxisOfIndex(const DIJOYSTATE& state, std::int32_t index) {
    const LONG axes[] = {state.lX, state.lY, state.lZ, state.lRx, state.lRy, state.lRz};
    return axes[index];
}

bool HatCentred(DWORD hat) { return (hat & 0xFFFF) == 0xFFFF; }

// Hat values are hundredths of a degree clockwise from up, and diagonals count for both
// neighbours: 4500 reads as up and as right. 0 is up only.
bool HatUp(DWORD hat) { return hat < kHatRight || hat > kHatLeft; }
bool HatRight(DWORD hat) { return hat > 0 && hat < kHatDown; }
bool HatDown(DWORD hat) { return hat > kHatRight && hat < kHatLeft; }
bool HatLeft(DWORD hat) { return hat > kHatDown; }

}  // namespace

// Example: lX = 500 with code 256 gives 0.5. The hat codes give -1, 0 or 1, and any other code
// gives 0.
float AxisValueOfCode(const DIJOYSTATE& state, std::int32_t code) {
    if (code >= kCodeAxisX && code <= kCodeAxisRz) {
        return static_cast<float>(AxisOfIndex(state, code - kCodeAxisX)) * 0.001f;
    }
    const DWORD hat = state.rgdwPOV[0];
    if ((code != kCodeHatHorizontal && code != kCodeHatVertical) || HatCentred(hat)) {
        return 0.0f;
    }
    if (code == kCodeHatHorizontal) {
        return HatRight(hat) ? 1.0f : HatLeft(hat) ? -1.0f : 0.0f;
    }
    return HatDown(hat) ? 1.0f : HatUp(hat) ? -1.0f : 0.0f;
}

bool IsCodeDown(const DIJOYSTATE& state, std::int32_t code) {
    // Codes 0 to 31 and 768 to 799 both name buttons 0 to 31.
    if (code >= kCodeButtonFirst && code <= kCodeButtonLast) {
        return state.rgbButtons[code] != 0;
    }
    if (code >= kCodeButtonAltFirst && code <= kCodeButtonAltLast) {
        return state.rgbButtons[code - kCodeButtonAltFirst] != 0;
    }
    if (code >= kCodeAxisPositiveFirst && code < kCodeHatUp) {
        // Six groups of three: X Y Z positive, X Y Z negative, then the same for rotations.
        const std::int32_t offset = code - kCodeAxisPositiveFirst;
        const bool rotation = offset >= 6;
        const bool negative = offset % 6 >= 3;
        // Example: code 519 gives offset 7, so rotation, 7 % 6 = 1 is positive, and axis 4 (Ry)
        // must exceed 500.
        const LONG value = AxisOfIndex(state, offset % 3 + (rotation ? 3 : 0));
        return negative ? value < -kPushedThreshold : value > kPushedThreshold;
    }
    const DWORD hat = state.rgdwPOV[0];
    if (code < kCodeHatUp || code > kCodeHatLeft || HatCentred(hat)) {
        return false;
    }
    switch (code) {
        case kCodeHatUp: return HatUp(hat);
        case kCodeHatRight: return HatRight(hat);
        case kCodeHatDown: return HatDown(hat);
        // Only kCodeHatLeft reaches here, since the range check above excludes other codes.
        default: return HatLeft(hat);
    }
}

}  // namespace GX4
