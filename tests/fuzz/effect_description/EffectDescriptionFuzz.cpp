#include "platform/graphics/effect/EffectDescription.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Any bytes are refused or read whole, never past their end: the bytes are copied into a
// buffer of exactly their size so that a read beyond it is caught.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto effect = GX4::D3D9Effect::ParseEffectDescription(bytes.data(), bytes.size());
    if (effect) {
        for (const auto& parameter : effect->parameters) {
            (void)parameter.FloatCount();
        }
    }
    return 0;
}
