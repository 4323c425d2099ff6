/*
 * Supplies the services the effect runtime reaches outside the engine: allocation through malloc
 * and free, and vertex space carved from RAM buffers. EnvironmentScope resets the runtime's shared
 * environment when it is built and again when it is destroyed, and fills in the services in
 * between. StartPass rewinds the vertex cursor so the next pass reuses the same bytes.
 */
#include "tools/fxruntime/RuntimeHarness.h"

#include <algorithm>
#include <cstdlib>

namespace Fixture::Fx {

void* HeapAllocator::Allocate(std::uint32_t size, std::uint32_t) { return std::malloc(size); }

void HeapAllocator::Free(void* block, std::uint32_t) { std::free(block); }

// A count below 1 still makes one buffer, and negative bytes make empty buffers. With zero bytes,
// as in StepOnlyRuntime's {1, 0}, every Allocate returns null.
RamVertexManager::RamVertexManager(std::int32_t count, std::int32_t bytes)
    : buffers_(static_cast<std::size_t>(std::max(count, 1)), std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(bytes, 0)))),
      bytes_(std::max(bytes, 0))
{
}

void RamVertexManager::StartPass()
{
    // Only the part handed out since the last pass can hold anything.
    std::vector<std::uint8_t>& buffer = buffers_[static_cast<std::size_t>(current_)];
    // used_ never exceeds bytes_, so zeroing stays inside the buffer.
    std::fill_n(buffer.begin(), used_, 0);
    used_ = 0;
}

void* RamVertexManager::Allocate(pfx::VertexRequest& request)
{
    // Comparing against the remaining space, instead of adding to used_, cannot overflow. Example:
    // bytes_ 64, used_ 48, a request of 20 gives 20 > 16, so the result is null.
    if (request.byteCount <= 0 || request.byteCount > bytes_ - used_) {
        return nullptr;
    }
    void* at = buffers_[static_cast<std::size_t>(current_)].data() + used_;
    used_ += request.byteCount;
    return at;
}

EnvironmentScope::EnvironmentScope(const RuntimeServices& services) : environment(pfx::Environment::Get())
{
    // The reset comes first so that fields the services leave null do not keep values from an
    // earlier scope.
    environment.Reset();
    environment.initialised = true;
    environment.allocator = services.allocator;
    environment.vertexManager = services.vertexManager;
    environment.textureNames = services.textureNames;
    environment.modelNames = services.modelNames;
    environment.effectNames = services.effectNames;
}

EnvironmentScope::~EnvironmentScope() { environment.Reset(); }

StepOnlyRuntime::StepOnlyRuntime() = default;

StepOnlyRuntime::~StepOnlyRuntime() = default;

}  // namespace Fixture::Fx
