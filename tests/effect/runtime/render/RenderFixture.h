#pragma once

// The renderer context on a recording device over the headless device, with the built-in
// programs, and effect images written by the test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effect/runtime/DrawCall.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/VertexManagerInterface.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/effect/runtime/render/RecordingDevice.h"
#include "tests/host/d3d9/DeviceFixture.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::testing {

// Hands out space from one buffer, records the draw calls it is asked for and, when told to,
// draws them on the draw info's device straight from that buffer.
class TestVertices final : public VertexManagerInterface {
public:
    void Begin(VertexRowRecord&) override {}
    void Finish(VertexRowRecord&) override {}
    void PrepareAllocate(const void*, VertexRequest&) override {}
    void FinishAllocate(const void*, VertexRequest&) override {}
    bool Reserve(std::int32_t) override { return true; }
    void* Allocate(VertexRequest& request) override
    {
        return request.byteCount > 0 && request.byteCount <= static_cast<std::int32_t>(buffer.size()) ? buffer.data()
                                                                                                        : nullptr;
    }
    void Unreserve(std::int32_t) override {}
    void End(const void*, const void*) override {}
    std::int32_t GetWriteBufferIndex() override { return 0; }
    std::int32_t GetDrawBufferIndex() override { return 0; }
    std::int32_t GetBufferCount() override { return 1; }
    void SetStreamSource(const DrawInfo&, const DrawCall&) override {}
    void DrawPrimitive(const DrawInfo& info, const DrawCall& call) override
    {
        draws.push_back(call);
        if (!drawOnDevice) {
            return;
        }
        const auto type = static_cast<D3DPRIMITIVETYPE>(call.primitiveType);
        const UINT vertices = static_cast<UINT>(call.vertexCount);
        const UINT primitives = type == D3DPT_TRIANGLELIST ? vertices / 3
                                : type == D3DPT_TRIANGLESTRIP ? vertices - 2
                                                              : vertices;
        info.device->DrawPrimitiveUP(type, primitives, call.firstVertex, static_cast<UINT>(call.stride));
    }

    std::vector<DrawCall> draws;
    bool drawOnDevice = false;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 16);
};

class RenderFixture : public Host::Testing::DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        recording_ = new RecordingDevice(device_);
        RenderContext::Get().Reset();
        RenderContext::Get().CreateShaderPrograms(device_);
        info_.device = recording_;
    }

    void TearDown() override
    {
        RenderContext::Get().Reset();
        if (recording_) {
            recording_->Release();
        }
        DeviceFixture::TearDown();
    }

    RenderContext& Context() { return RenderContext::Get(); }

    // An image whose root holds the nodes given; records in pre-order (root first).
    static std::unique_ptr<fxsln::Image> MakeImage(std::vector<Fixture::Fxb::Node> nodes, bool sorts = false)
    {
        Fixture::Fxb::File file;
        for (Fixture::Fxb::Node& node : nodes) {
            file.root.Add(std::move(node));
        }
        file.sortByDepth = sorts;
        auto image = std::make_unique<fxsln::Image>(Fixture::Fxb::Write(file).bytes);
        EXPECT_TRUE(image->Relocate());
        return image;
    }

    // A Quad record with room for every field the renderer reads.
    static Fixture::Fxb::Node Quad()
    {
        Fixture::Fxb::Node quad(Fixture::Fxb::kQuad);
        quad.size = 1160;
        quad.Visible(true).DrawKind(0);
        return quad;
    }

    RecordingDevice* recording_ = nullptr;
    DrawInfo info_;
};

}  // namespace pfx::testing
