/*
 * Builds input device mappings: the keyboard's fixed keys, a pad's fixed codes with its buttons
 * numbered to themselves, or nothing. Any field a branch does not set keeps the INPUTDEVICEASSIGN
 * default.
 */
#include "engine/input/DefaultDeviceMapping.h"

namespace Orrery {
namespace {

// DirectInput key codes.
constexpr std::int32_t kKeyUp = 200;
constexpr std::int32_t kKeyDown = 208;
constexpr std::int32_t kKeyLeft = 203;
constexpr std::int32_t kKeyRight = 205;
constexpr std::int32_t kKeyButtons[] = {44, 45, 46, 30, 31, 32};  // Z X C A S D
constexpr std::int32_t kUnusedKey = 255;

// Input codes of the left stick's directions and of the stick axes.
constexpr std::int32_t kPadUp = 516;
constexpr std::int32_t kPadDown = 513;
constexpr std::int32_t kPadLeft = 515;
constexpr std::int32_t kPadRight = 512;
constexpr std::int32_t kPadAnalogX = 256;
constexpr std::int32_t kPadAnalogY = 257;
constexpr std::int32_t kPadRotateX = 259;
constexpr std::int32_t kPadRotateY = 260;

void AssignKeyboard(GX4::INPUTDEVICEASSIGN& mapping)
{
    mapping.device = GX4::INPUTDEVICEASSIGN::kKeyboard;
    mapping.up = kKeyUp;
    mapping.down = kKeyDown;
    mapping.left = kKeyLeft;
    mapping.right = kKeyRight;
    // Only buttons 0 to 5 are set here; the rest keep the default, or key 255 in the merged
    // mapping.
    int button = 0;
    for (std::int32_t key : kKeyButtons)
        mapping.b[button++] = key;
}

}  // namespace

GX4::INPUTDEVICEASSIGN DefaultDeviceMapping(std::int32_t device)
{
    GX4::INPUTDEVICEASSIGN mapping;
    if (device == GX4::INPUTDEVICEASSIGN::kKeyboard) {
        AssignKeyboard(mapping);
    } else if (device != GX4::INPUTDEVICEASSIGN::kNone) {
        mapping.device = device;
        mapping.up = kPadUp;
        mapping.down = kPadDown;
        mapping.left = kPadLeft;
        mapping.right = kPadRight;
        mapping.analogX = kPadAnalogX;
        mapping.analogY = kPadAnalogY;
        mapping.rotateX = kPadRotateX;
        mapping.rotateY = kPadRotateY;
        // Pad buttons map to themselves, so button 3 reads the pad's button 3.
        for (int button = 0; button < GX4::kInputButtons; ++button)
            mapping.b[button] = button;
    }
    return mapping;
}

GX4::INPUTDEVICEASSIGN GlobalKeyboardMapping()
{
    GX4::INPUTDEVICEASSIGN mapping;
    AssignKeyboard(mapping);
    // The merged keyboard has no analog or rotation axes, so those codes are cleared.
    mapping.analogX = mapping.analogY = mapping.rotateX = mapping.rotateY = 0;
    for (int button = 6; button < GX4::kInputButtons; ++button)
        mapping.b[button] = kUnusedKey;
    return mapping;
}

}  // namespace Orrery
