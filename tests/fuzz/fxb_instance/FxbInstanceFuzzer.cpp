#include <cstdlib>
#include <vector>

#include "effect/runtime/Environment.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Allocation.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Effect.h"
#include "tools/fxruntime/RuntimeHarness.h"

// Whatever an image that relocates holds, an instance is built or refused (as the loaders'
// check foretells), steps, writes its vertices and is torn down with every allocated byte
// given back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fixture::Fx::HeapAllocator heap;
    static Fixture::Fx::RamVertexManager vertices(2, 65536);
    static pfx::StandardHash names;
    Fixture::Fx::EnvironmentScope scope({.allocator = &heap, .vertexManager = &vertices, .effectNames = &names});
    pfx::Environment& environment = scope.environment;

    pfx::fxsln::Image image(std::vector<std::uint8_t>(data, data + size));
    if (!image.Relocate()) {
        return 0;
    }
    // Creation runs the image's warm-up steps, up to 32,767 of them: an input that asks more than
    // the steps below would spend seconds repeating them, so it is left out.
    constexpr std::int32_t kSteps = 60;
    if (image.WarmUpSteps() > kSteps) {
        return 0;
    }
    const std::int64_t before = pfx::AllocatedBytes();
    // A loader's judgement (build without the warm-up, tear down) agrees with the build itself.
    const auto why = pfx::Effect::WhyNoInstance(environment, image.Root(), image);
    if (pfx::AllocatedBytes() != before) {
        std::abort();
    }
    pfx::Effect* instance = pfx::Effect::Create(environment, image.Root(), image);
    if (why.has_value() == (instance != nullptr)) {
        std::abort();
    }
    if (instance) {
        for (int step = 0; step < kSteps; ++step) {
            instance->Update(pfx::UpdateInfo());
            vertices.StartPass();
            instance->WriteVertices(nullptr);
        }
        instance->IsFinished();
        instance->Reset();
        instance->Update(pfx::UpdateInfo());
        pfx::Effect::Delete(instance);
    }
    if (pfx::AllocatedBytes() != before) {
        std::abort();
    }
    return 0;
}
