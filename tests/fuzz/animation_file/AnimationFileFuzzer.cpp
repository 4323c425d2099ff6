#include <cstdlib>

#include "engine/animation/AnimationFileReader.h"
#include "engine/animation/AnimationResources.h"
#include "engine/animation/AnimationSetData.h"
#include "engine/animation/LayerPool.h"
#include "tests/fuzz/support/MemoryInputFile.h"

// The reader alone (no graphics, no effects): every input either loads or leaves the set empty,
// and a destroyed set gives every layer back to its pool.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        Orrery::AnimationSetData set;
        const bool loaded =
            Orrery::LoadAnimationFile(set, MemoryInputFile(data, size), nullptr, Orrery::AnimationResources{});
        if (!loaded && (!set.takes.empty() || !set.layers.empty()))
            std::abort();
    }
    if (Orrery::LayerPool<Orrery::SpriteLayerData>::Instance().LiveCount() != 0 ||
        Orrery::LayerPool<Orrery::MaskSpriteLayerData>::Instance().LiveCount() != 0 ||
        Orrery::LayerPool<Orrery::FXLayerData>::Instance().LiveCount() != 0 ||
        Orrery::LayerPool<Orrery::SpriteSourceData>::Instance().LiveCount() != 0)
        std::abort();
    return 0;
}
