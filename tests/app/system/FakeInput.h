/*
 * Stands in for the input object, with every answer read from public fields that the test fills
 * in. Update only runs the optional onUpdate hook, so a test can change keys or pads between
 * polls. GetDeviceState hands out the address of a pad's state, and the axis and button queries
 * find their pad by comparing against that address.
 */
#pragma once

#include "platform/input/IInput.h"

#include <array>
#include <functional>
#include <vector>

// An input object whose keys, pads and axis values a test sets directly.
class FakeInput final : public GX4::IInput, public std::enable_shared_from_this<FakeInput> {
public:
    struct Pad {
        DIJOYSTATE state{};
        // Code 256 reads axes[0] and 263 reads axes[7]; any code outside that range reads as 0.
        std::array<float, 8> axes{};  // codes 256..263
        std::vector<std::int32_t> pressed;
    };

    std::function<void()> onUpdate;
    std::array<bool, 256> keys{};
    // GetDeviceState returns pointers into this vector, so growing it after handing them out
    // leaves those pointers dangling.
    std::vector<Pad> pads;

    std::shared_ptr<IInput> SharedFromThis() override { return shared_from_this(); }
    bool Initialize(HWND, HINSTANCE) override { return true; }
    void Finalize() override {}
    void Update() override
    {
        if (onUpdate)
            onUpdate();
    }
    bool IsKeyDown(BYTE key) override { return keys[key]; }
    std::string GetDeviceName(std::int32_t) override { return {}; }
    std::int32_t GetDeviceCount() override { return static_cast<std::int32_t>(pads.size()); }
    // Reports 32 for every index, even when no pad has that index.
    std::uint32_t GetButtonCount(BYTE) override { return 32; }
    DIJOYSTATE* GetDeviceState(BYTE index) override
    {
        // An index past the last pad gives nullptr.
        return index < pads.size() ? &pads[index].state : nullptr;
    }
    DIMOUSESTATE2* GetCursorPosition(POINT*) override { return nullptr; }
    float GetAxisValue(const DIJOYSTATE* state, std::int32_t code) override
    {
        const Pad* pad = Find(state);
        return pad != nullptr && code >= 256 && code <= 263 ? pad->axes[static_cast<std::size_t>(code - 256)] : 0.0f;
    }
    bool IsButtonDown(const DIJOYSTATE* state, std::int32_t code) override
    {
        const Pad* pad = Find(state);
        if (pad == nullptr)
            return false;
        for (std::int32_t pressed : pad->pressed) {
            if (pressed == code)
                return true;
        }
        return false;
    }

private:
    // Matches by address only, so a copy of a pad's DIJOYSTATE finds no pad.
    const Pad* Find(const DIJOYSTATE* state) const
    {
        for (const Pad& pad : pads) {
            if (&pad.state == state)
                return &pad;
        }
        return nullptr;
    }
};
