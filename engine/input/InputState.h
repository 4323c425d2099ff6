#pragma once

#include "core/system/Object.h"

#include <squirrel.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Orrery {

// Named key and button bindings counted per tick: each of 128 slots counts the ticks for which
// any of its bindings has been held. Game thread only.
class InputState : public Object {
public:
    static constexpr std::int32_t kSlotCount = 128;

    explicit InputState(HSQUIRRELVM v);

    // Device -1 is the keyboard (code: a key code), 0 and up a pad (code: an input code); both
    // keep only their low 16 bits. Slots outside 0..127 are ignored.
    void SetAssign(std::int32_t slot, std::int32_t device, std::int32_t code);
    void ClearAssign();
    // 0 outside 0..127.
    std::int32_t Get(std::int32_t slot) const;
    void Update();

private:
    // Low 16 bits the device, high 16 bits the code, both signed.
    using Binding = std::uint32_t;
    struct SlotEntry {
        std::int32_t slot;
        std::vector<Binding> bindings;
    };

    bool IsHeld(Binding binding) const;

    std::vector<SlotEntry> entries_;
    std::array<std::int32_t, kSlotCount> values_{};
};

}  // namespace Orrery
