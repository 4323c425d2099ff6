/*
 * Implements InputGlobal, which merges every pad and the keyboard into one sample and overlays the
 * mouse on it. The constructor makes one device per pad plus a keyboard device and adds each one
 * to the cluster. Update polls the mouse and confines the cursor, updates each owned device and
 * merges them. It then recomputes direction and power, applies the stick and rotation dead zones
 * and the mouse buttons, and finally zeroes the s values. When the window loses focus or the
 * cursor leaves it, the sample is cleared and the tick ends early.
 */
#include "engine/input/InputGlobal.h"

#include "core/system/ISystem.h"
#include "engine/input/DefaultDeviceMapping.h"
#include "core/system/SystemDevices.h"
#include "host/window/CursorConfinement.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace Orrery {
namespace {

// Stick dead zones: at a power of 0.3 or below, both axes drop to zero; above it, each axis under
// 0.2 in magnitude drops on its own. When the mouse has not moved, rotation axes under 0.2 drop to
// zero.
constexpr float kDeadZonePower = 0.3f;
constexpr float kDeadZoneAxis = 0.2f;
constexpr float kRotationDeadZone = 0.2f;
constexpr int kMouseButtons = 3;
constexpr BYTE kMouseButtonDown = 0x80;

// Both sizes stay 0 when there is no graphics object or device, so Inside then rejects every
// point.
void ScreenSizeOf(ISystem& system, std::int32_t& width, std::int32_t& height)
{
    width = 0;
    height = 0;
    std::shared_ptr<GX4::IGraphics>* graphics = system.GetGraphics();
    if (graphics == nullptr || !*graphics)
        return;
    std::shared_ptr<GX4::ID3D9Device>* device = (*graphics)->GetDevice();
    if (device != nullptr && *device)
        (*device)->GetScreenSize(&width, &height);
}

bool Inside(const POINT& point, std::int32_t width, std::int32_t height)
{
    return point.x >= 0 && point.x < width && point.y >= 0 && point.y < height;
}

}  // namespace

InputGlobal::InputGlobal(HSQUIRRELVM v)
{
    AttachSystem(v);
    const std::shared_ptr<GX4::IInput> input = SystemInput(*system);
    SetInputShared(input);
    const std::int32_t padCount = input ? input->GetDeviceCount() : 0;
    // The loop runs padCount + 1 times. Pads 0 to padCount - 1 get their default mapping and the
    // last device gets the keyboard mapping. With 2 pads, ownedDevices_ holds pad 0, pad 1 and the
    // keyboard; with no input it holds only the keyboard device.
    for (std::int32_t pad = 0; pad <= padCount; ++pad) {
        auto device = std::make_shared<GX4::InputDevice>();
        device->SetInputShared(input);
        device->SetDeviceAssign(pad < padCount ? DefaultDeviceMapping(pad) : GlobalKeyboardMapping());
        AddMember(device);
        ownedDevices_.push_back(std::move(device));
    }
    ownedDeviceCount_ = padCount + 1;
    // Starts with a cleared sample and zeroed cursor, wheel and s values.
    ClearAll();
}

InputGlobal::~InputGlobal()
{
    // Releases any cursor confinement this object may have set.
    if (mouseEnabled)
        Host::ClipCursor(nullptr);
}

void InputGlobal::ClearAll()
{
    for (const std::shared_ptr<GX4::InputDevice>& device : ownedDevices_)
        device->Clear();
    Clear();
    cursorX = cursorY = wheel = 0;
    sValues.fill(0);
}

void InputGlobal::SetDeviceAssign(const GX4::INPUTDEVICEASSIGN& mapping)
{
    // With 3 pads and a pad mapping, each pad device gets a copy carrying its own number (0, 1 or
    // 2), whichever pad the mapping named. A pad number outside 0 to padCount - 1 changes nothing.
    const std::int32_t padCount = ownedDeviceCount_ - 1;
    if (mapping.device == GX4::INPUTDEVICEASSIGN::kKeyboard) {
        ownedDevices_.back()->SetDeviceAssign(mapping);
    } else if (mapping.device >= 0 && mapping.device < padCount) {
        for (std::int32_t pad = 0; pad < padCount; ++pad) {
            GX4::INPUTDEVICEASSIGN own = mapping;
            own.device = pad;
            ownedDevices_[static_cast<std::size_t>(pad)]->SetDeviceAssign(own);
        }
    }
}

void InputGlobal::EnableMouse(bool enabled)
{
    mouseEnabled = enabled;
    if (!enabled)
        Host::ClipCursor(nullptr);
}

bool InputGlobal::ReadMouse(const DIMOUSESTATE2*& mouse)
{
    const std::shared_ptr<GX4::IInput> input = SystemInput(*system);
    // Without an input object, mouse stays null and the tick goes on with the previous cursor and
    // wheel values.
    if (!input)
        return true;
    POINT cursor;
    mouse = input->GetCursorPosition(&cursor);
    cursorX = cursor.x;
    cursorY = cursor.y;
    wheel = mouse != nullptr ? mouse->lZ : 0;

    std::int32_t width = 0;
    std::int32_t height = 0;
    POINT origin;
    if (HWND window = system->GetWindowHandle()) {
        RECT client;
        Host::GetClientRect(window, &client);
        // The client rect starts at 0,0, so right and bottom are the client width and height.
        width = client.right;
        height = client.bottom;
        // After ClearAll, Update returns before touching the devices, so the cleared sample stands
        // for this tick.
        if (Host::GetForegroundWindow() != window || !Inside(cursor, width, height)) {
            Host::ClipCursor(nullptr);
            ClearAll();
            return false;
        }
        Host::ClientToScreen(window, &origin);
    } else {
        ScreenSizeOf(*system, width, height);
    }
    if (Inside(cursor, width, height)) {
        // The rect is in screen coordinates, 16 pixels inside each edge. With the client's screen
        // origin at (100, 50) and a 640 by 480 client, it runs from (116, 66) to (724, 514).
        const RECT area{origin.x + kConfinementInset, origin.y + kConfinementInset,
                        origin.x + width - kConfinementInset, origin.y + height - kConfinementInset};
        Host::ClipCursor(&area);
    } else {
        Host::ClipCursor(nullptr);
    }
    return true;
}

void InputGlobal::Update()
{
    const DIMOUSESTATE2* mouse = nullptr;
    if (mouseEnabled) {
        if (!ReadMouse(mouse))
            return;
    } else {
        // With the mouse off, cursor and wheel read 0 and mouse stays null, so rotation comes from
        // the sticks and the mouse buttons are left alone.
        cursorX = cursorY = wheel = 0;
    }
    // The owned devices update before the merge so that it sees this tick's samples.
    for (const std::shared_ptr<GX4::InputDevice>& device : ownedDevices_)
        device->Update();
    GX4::InputDeviceCluster::Update();
    lastDevice = GetLastDevice();
    // The merge leaves direction and power alone; they come from the merged stick as a single
    // device makes them, so that the dead zone below has a power to test.
    direction = std::atan2(analog[1], analog[0]);
    // A merged stick of (0.6, 0.8) gives power 1.0. A stick of (1, 1) gives about 1.41, which is
    // capped at 1.
    power = std::min(1.0f, std::sqrt(analog[0] * analog[0] + analog[1] * analog[1]));
    ApplyDeadZone();
    ApplyRotation(mouse);
    if (mouse != nullptr)
        ApplyMouseButtons(*mouse);
    // A value a script writes lasts until the end of the next Update.
    sValues.fill(0);
}

void InputGlobal::ApplyDeadZone()
{
    // With power 0.5 and axes (0.15, 0.48), only the first axis is zeroed; with power 0.25, both
    // are zeroed.
    if (power > kDeadZonePower) {
        for (int axis = 0; axis < 2; ++axis) {
            if (std::fabs(analog[axis]) < kDeadZoneAxis)
                analog[axis] = 0.0f;
        }
    } else {
        analog[0] = analog[1] = 0.0f;
    }
}

void InputGlobal::ApplyRotation(const DIMOUSESTATE2* mouse)
{
    // Mouse movement replaces rotation axes 3 and 4: lX 20 with mouseRotationRatio 0.1 gives 2.0.
    // rotationRatio then scales the result on both paths.
    if (mouse != nullptr && (mouse->lX != 0 || mouse->lY != 0)) {
        analog[3] = static_cast<float>(mouse->lX) * mouseRotationRatio;
        analog[4] = static_cast<float>(mouse->lY) * mouseRotationRatio;
    } else {
        for (int axis = 3; axis <= 4; ++axis) {
            if (std::fabs(analog[axis]) < kRotationDeadZone)
                analog[axis] = 0.0f;
        }
    }
    analog[3] *= rotationRatio;
    analog[4] *= rotationRatio;
}

void InputGlobal::ApplyMouseButtons(const DIMOUSESTATE2& mouse)
{
    for (int button = 0; button < kMouseButtons; ++button) {
        // A button counts as held when the mouse reports it down or the merged sample already
        // holds it. While it is held, its count rises by one each tick and its release value stays
        // 0.
        if ((mouse.rgbButtons[button] & kMouseButtonDown) != 0 || b[button] != 0) {
            ++b[button];
            br[button] = 0;
        } else {
            br[button] = 0;
            b[button] = 0;
        }
    }
}

}  // namespace Orrery
