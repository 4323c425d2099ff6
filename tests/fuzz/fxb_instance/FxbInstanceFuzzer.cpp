#include <cstdlib>
#include <vector>

#include "effect/runtime/Environment.h"
#include "effect/runtime/MemoryAllocatorInterface.h"
#include "effect/runtime/StandardHash.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/instance/Allocation.h"
#include "effect/runtime/instance/Effect.h"

namespace {

class Heap final : public pfx::MemoryAllocatorInterface {
public:
    void* Allocate(std::uint32_t size, std::uint32_t) override { return std::malloc(size); }
    void Free(void* block, std::uint32_t) override { std::free(block); }
    std::uint32_t GetMaxSize() override { return 0x7FFFFFFFu; }
};

// Hands out one buffer; enough to run vertex passes over whatever the image asks for.
class Vertices final : public pfx::VertexManagerInterface {
public:
    void Begin(pfx::VertexRowRecord&) override {}
    void Finish(pfx::VertexRowRecord&) override {}
    void PrepareAllocate(const void*, pfx::VertexRequest&) override {}
    void FinishAllocate(const void*, pfx::VertexRequest&) override {}
    bool Reserve(std::int32_t) override { return true; }
    void* Allocate(pfx::VertexRequest& request) override
    {
        return request.byteCount > 0 && request.byteCount <= static_cast<std::int32_t>(buffer.size()) ? buffer.data()
                                                                                                      : nullptr;
    }
    void Unreserve(std::int32_t) override {}
    void End(const void*, const void*) override {}
    std::int32_t GetWriteBufferIndex() override { return 1; }
    std::int32_t GetDrawBufferIndex() override { return 1; }
    std::int32_t GetBufferCount() override { return 2; }
    void SetStreamSource(const pfx::DrawInfo&, const pfx::DrawCall&) override {}
    void DrawPrimitive(const pfx::DrawInfo&, const pfx::DrawCall&) override {}

    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);
};

}  // namespace

// Whatever an image that relocates holds, an instance is built or refused, steps, writes its
// vertices and is torn down with every allocated byte given back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Heap heap;
    static Vertices vertices;
    static pfx::StandardHash names;
    pfx::Environment& environment = pfx::Environment::Get();
    environment.initialised = true;
    environment.allocator = &heap;
    environment.vertexManager = &vertices;
    environment.effectNames = &names;

    pfx::fxsln::Image image(std::vector<std::uint8_t>(data, data + size));
    if (!image.Relocate()) {
        return 0;
    }
    const std::int64_t before = pfx::AllocatedBytes();
    pfx::Effect* instance = pfx::Effect::Create(environment, image.Root(), image);
    if (instance) {
        for (int step = 0; step < 60; ++step) {
            instance->Update(pfx::UpdateInfo());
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
