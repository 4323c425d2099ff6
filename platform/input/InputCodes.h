#pragma once

#include <cstdint>

#include "host/input/DirectInputTypes.h"

namespace GX4 {

// Input codes: what one integer names on a pad.
inline constexpr std::int32_t kCodeButtonFirst = 0;
inline constexpr std::int32_t kCodeButtonLast = 31;
inline constexpr std::int32_t kCodeButtonAltFirst = 768;
inline constexpr std::int32_t kCodeButtonAltLast = 799;
inline constexpr std::int32_t kCodeAxisX = 256;  // X, Y, Z, Rx, Ry, Rz follow
inline constexpr std::int32_t kCodeAxisRz = 261;
inline constexpr std::int32_t kCodeHatHorizontal = 262;
inline constexpr std::int32_t kCodeHatVertical = 263;
inline constexpr std::int32_t kCodeAxisPositiveFirst = 512;  // 512..514 X Y Z, 518..520 rotations
inline constexpr std::int32_t kCodeAxisNegativeFirst = 515;  // 515..517 X Y Z, 521..523 rotations
inline constexpr std::int32_t kCodeHatUp = 524;
inline constexpr std::int32_t kCodeHatRight = 525;
inline constexpr std::int32_t kCodeHatDown = 526;
inline constexpr std::int32_t kCodeHatLeft = 527;

// The pad state's value as an axis of this code, and whether the code reads as pressed.
float AxisValueOfCode(const DIJOYSTATE& state, std::int32_t code);
bool IsCodeDown(const DIJOYSTATE& state, std::int32_t code);

}  // namespace GX4
