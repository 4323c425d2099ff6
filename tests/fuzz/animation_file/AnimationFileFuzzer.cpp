#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/animation/AnimationFileReader.h"
#include "engine/animation/AnimationResources.h"
#include "engine/animation/AnimationSetData.h"
#include "engine/animation/LayerPool.h"

namespace {

const std::string& InputPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("animation_file-" + std::to_string(::getpid()) + ".anm")).string();
    return path;
}

}  // namespace

// The reader alone (no graphics, no effects): every input either loads or leaves the set empty,
// and a destroyed set gives every layer back to its pool.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (std::FILE* file = std::fopen(InputPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    {
        Orrery::AnimationSetData set;
        const bool loaded = Orrery::LoadAnimationFile(set, InputPath(), nullptr, Orrery::AnimationResources{});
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
