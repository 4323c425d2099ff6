/*
 * Implements InputState. SetAssign packs a device and a code into one binding under a slot. On
 * each Update, every assigned slot counts up by one if any of its bindings is held and resets to 0
 * otherwise.
 */
#include "engine/input/InputState.h"

#include "core/system/SystemDevices.h"
#include "platform/input/IInput.h"

#include <algorithm>

namespace Orrery {
namespace {

bool IsSlot(std::int32_t slot)
{
    return slot >= 0 && slot < InputState::kSlotCount;
}

}  // namespace

InputState::InputState(HSQUIRRELVM v)
{
    AttachSystem(v);
}

void InputState::SetAssign(std::int32_t slot, std::int32_t device, std::int32_t code)
{
    if (!IsSlot(slot))
        return;
    // Device 2 with code 5 packs to 0x00050002. Device -1 leaves 0xFFFF in the low half, which
    // IsHeld reads back as -1.
    const Binding binding = (static_cast<std::uint32_t>(device) & 0xFFFF) | (static_cast<std::uint32_t>(code) << 16);
    auto entry = std::find_if(entries_.begin(), entries_.end(), [slot](const SlotEntry& e) { return e.slot == slot; });
    // Each slot has at most one entry; a repeated SetAssign for the same slot adds another binding
    // to it.
    if (entry == entries_.end())
        entry = entries_.insert(entries_.end(), SlotEntry{slot, {}});
    entry->bindings.push_back(binding);
}

void InputState::ClearAssign()
{
    entries_.clear();
}

std::int32_t InputState::Get(std::int32_t slot) const
{
    return IsSlot(slot) ? values_[static_cast<std::size_t>(slot)] : 0;
}

bool InputState::IsHeld(Binding binding) const
{
    const std::shared_ptr<GX4::IInput> input = SystemInput(*system);
    if (!input)
        return false;
    // The int16 casts restore the sign of each half.
    const auto device = static_cast<std::int16_t>(binding & 0xFFFF);
    const auto code = static_cast<std::int16_t>(binding >> 16);
    // A keyboard code uses only its low byte.
    if (device == -1)
        return input->IsKeyDown(static_cast<BYTE>(code & 0xFF));
    // A pad number at or beyond the current device count reads as not held.
    if (device >= 0 && device < input->GetDeviceCount()) {
        const DIJOYSTATE* state = input->GetDeviceState(static_cast<BYTE>(device));
        return state != nullptr && input->IsButtonDown(state, code);
    }
    return false;
}

void InputState::Update()
{
    for (const SlotEntry& entry : entries_) {
        const bool held = std::any_of(entry.bindings.begin(), entry.bindings.end(),
                                      [this](Binding binding) { return IsHeld(binding); });
        std::int32_t& value = values_[static_cast<std::size_t>(entry.slot)];
        // The increment goes through uint32, so a count at INT32_MAX wraps to INT32_MIN instead of
        // overflowing a signed int.
        value = held ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1) : 0;
    }
}

}  // namespace Orrery
