#pragma once

// The renderer context on a recording device over the headless device, with the built-in
// programs, and effect images written by the test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/fxsln/Image.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/effect/runtime/render/RecordingDevice.h"
#include "tests/host/d3d9/DeviceFixture.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::testing {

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
