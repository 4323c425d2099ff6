/*
 * Applies a DrawStates list to the device for one scope: the constructor walks the entries in
 * order and saves a value for each one, and the destructor writes those saved values back in the
 * same order. Sampler entries always address sampler 0.
 */
#include "zan/core/gx/DrawStates.h"

namespace Zan {

ScopedDrawStates::ScopedDrawStates(IGraphics& graphics, const DrawStates& states)
    : graphics_(graphics), states_(states)
{
    for (std::size_t i = 0; i < states_.count_; ++i) {
        const DrawStates::Entry& entry = states_.entries_[i];
        if (entry.sampler) {
            const auto type = static_cast<D3DSAMPLERSTATETYPE>(entry.state);
            // The value that Set answers is saved for the destructor. A Keep entry has no value,
            // so it only reads the state, and whatever the draw later sets there is undone.
            saved_[i] = entry.value ? graphics_.SetSamplerState(0, type, *entry.value) : graphics_.GetSamplerState(0, type);
        } else {
            const auto type = static_cast<D3DRENDERSTATETYPE>(entry.state);
            saved_[i] = entry.value ? graphics_.SetRenderState(type, *entry.value) : graphics_.GetRenderState(type);
        }
    }
}

ScopedDrawStates::~ScopedDrawStates()
{
    // Every entry is restored, Keep ones included, in listed order rather than reversed order. If
    // one state is listed twice, the later entry's saved value is written last.
    for (std::size_t i = 0; i < states_.count_; ++i) {
        const DrawStates::Entry& entry = states_.entries_[i];
        if (entry.sampler)
            graphics_.SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(entry.state), saved_[i]);
        else
            graphics_.SetRenderState(static_cast<D3DRENDERSTATETYPE>(entry.state), saved_[i]);
    }
}

}  // namespace Zan
