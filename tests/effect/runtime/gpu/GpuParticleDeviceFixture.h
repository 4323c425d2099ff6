#pragma once

// A 64 x 64 device for the GPU-particle tests, skipped (naming what is missing) when the OpenGL
// driver lacks a capability the particles need. A test fixture derived from it sets up what its
// programs depend on (seeds, environment), then calls CreatePrograms.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/host/d3d9/DeviceFixture.h"

namespace pfx::Testing {

// Vertex space for the GPU-particle tests: reservations count against a budget (refused beyond
// it), allocations come from one buffer, empty unless a test sizes it (then none succeeds).
class BudgetVertices final : public VertexManagerInterface {
public:
    void Begin(VertexRowRecord&) override {}
    void Finish(VertexRowRecord&) override {}
    void PrepareAllocate(const void*, VertexRequest&) override {}
    void FinishAllocate(const void*, VertexRequest&) override {}
    bool Reserve(std::int32_t bytes) override
    {
        if (reserved + bytes > budget) {
            return false;
        }
        reserved += bytes;
        return true;
    }
    void* Allocate(VertexRequest& request) override
    {
        return request.byteCount > 0 && request.byteCount <= static_cast<std::int32_t>(buffer.size()) ? buffer.data()
                                                                                                        : nullptr;
    }
    void Unreserve(std::int32_t bytes) override { reserved -= bytes; }
    void End(const void*, const void*) override {}
    std::int32_t GetWriteBufferIndex() override { return 0; }
    std::int32_t GetDrawBufferIndex() override { return 0; }
    std::int32_t GetBufferCount() override { return 1; }
    void SetStreamSource(const DrawInfo&, const DrawCall&) override {}
    void DrawPrimitive(const DrawInfo&, const DrawCall&) override {}

    std::int64_t budget = 1 << 22;
    std::int64_t reserved = 0;
    std::vector<std::uint8_t> buffer;
};

class GpuParticleDeviceFixture : public Host::Testing::DeviceFixture {
protected:
    // A derived SetUp returns at once when this one skipped or failed: (IsSkipped() || HasFatalFailure()).
    void SetUp() override
    {
        width_ = 64;
        height_ = 64;
        DeviceFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (const char* missing = MissingGpuParticleCapability(device_)) {
            GTEST_SKIP() << "the OpenGL driver lacks " << missing;
        }
        info_.device = device_;
    }

    void TearDown() override
    {
        ReleasePrograms();
        DeviceFixture::TearDown();
    }

    // The renderer context afresh with its built-in and GPU-particle programs on the device.
    void CreatePrograms()
    {
        RenderContext::Get().Reset();
        RenderContext::Get().CreateShaderPrograms(device_);
    }

    void ReleasePrograms()
    {
        if (device_) {
            RenderContext::Get().Reset();
        }
    }

    DrawInfo info_;
};

}  // namespace pfx::Testing
