#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>

#include "zan/core/gx/zan_gx_common4.h"

namespace Zan {

// The device states one draw needs, given as one value: render states and sampler-0 states,
// each with the value the draw wants or none (the draw, or a helper it calls, may change it, and
// the device's own value comes back afterwards). A ScopedDrawStates applies the value and puts
// every listed state back when it ends, so no draw has to pair its gets and sets by hand.
class DrawStates {
public:
    static constexpr std::size_t kMaxStates = 12;

    DrawStates& Render(D3DRENDERSTATETYPE state, DWORD value) { return Add(false, state, value); }
    DrawStates& KeepRender(D3DRENDERSTATETYPE state) { return Add(false, state, std::nullopt); }
    DrawStates& Sampler(D3DSAMPLERSTATETYPE state, DWORD value) { return Add(true, state, value); }
    DrawStates& KeepSampler(D3DSAMPLERSTATETYPE state) { return Add(true, state, std::nullopt); }

private:
    friend class ScopedDrawStates;
    struct Entry {
        bool sampler = false;
        DWORD state = 0;
        std::optional<DWORD> value;
    };
    DrawStates& Add(bool sampler, DWORD state, std::optional<DWORD> value)
    {
        // The lists are written in the code; a longer one is a programming error.
        if (count_ == kMaxStates)
            throw std::length_error("DrawStates: more than kMaxStates states");
        entries_[count_++] = {sampler, state, value};
        return *this;
    }

    std::array<Entry, kMaxStates> entries_{};
    std::size_t count_ = 0;
};

// Reads each listed state and sets the wanted ones, in the order listed; on leaving, sets each
// listed state back to what it read, in the same order. Game thread only, as the device.
class ScopedDrawStates {
public:
    ScopedDrawStates(IGraphics& graphics, const DrawStates& states);
    ~ScopedDrawStates();
    ScopedDrawStates(const ScopedDrawStates&) = delete;
    ScopedDrawStates& operator=(const ScopedDrawStates&) = delete;

private:
    IGraphics& graphics_;
    const DrawStates& states_;
    std::array<DWORD, DrawStates::kMaxStates> saved_{};
};

}  // namespace Zan
