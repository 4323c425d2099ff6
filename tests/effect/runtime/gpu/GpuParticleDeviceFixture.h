#pragma once

// A 64 x 64 device for the GPU-particle tests, skipped (naming what is missing) when the OpenGL
// driver lacks a capability the particles need. A test fixture derived from it sets up what its
// programs depend on (seeds, environment), then calls CreatePrograms.

#include <gtest/gtest.h>

#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/render/RenderContext.h"
#include "tests/host/d3d9/DeviceFixture.h"

namespace pfx::Testing {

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
