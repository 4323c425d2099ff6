#pragma once

// Shared fixture of the Quad writer tests: a Quad record from a generated image, a scene of
// primitives with the common set-up (identity parent, unit scale, corners (-1, 1) to (1, -1),
// white corners) and an output buffer with guard bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effect/runtime/fxsln/Image.h"
#include "effect/writers/QuadWriter.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx::draw::quadtest {

namespace Fxb = Fixture::Fxb;
constexpr std::uint8_t kGuard = 0xCD;

// A Quad record read from a generated image; tests change its fields afterwards.
struct Record {
    Record()
    {
        Fxb::File file;
        file.root.Add(Fxb::Node(Fxb::kQuad));
        image = std::make_unique<fxsln::Image>(Fxb::Write(file).bytes);
        EXPECT_TRUE(image->Relocate());
        quad = std::make_unique<res::Quad>(*image, image->Records()[1]);
        quad->textureLayer[0].uvMode = 4;
    }
    std::unique_ptr<fxsln::Image> image;
    std::unique_ptr<res::Quad> quad;
};

struct Scene {
    math::Matrix parent;
    math::Vector parentScale{1, 1, 1, 1};
    std::vector<prim::quad::Primitive> prims;

    explicit Scene(int count = 1) : prims(static_cast<std::size_t>(count))
    {
        for (prim::quad::Primitive& p : prims) {
            p.parentMatrix = &parent;
            p.parentScale = &parentScale;
            p.position = math::Vector{0, 0, 0, 1};
            p.scale = math::Vector{1, 1, 1, 1};
            p.modifierOffset = math::Vector{0, 0, 0, 1};
            p.corners[0] = math::Vector{-1, 1, 0, 1};
            p.corners[1] = math::Vector{1, 1, 0, 1};
            p.corners[2] = math::Vector{-1, -1, 0, 1};
            p.corners[3] = math::Vector{1, -1, 0, 1};
            p.motionDelta = math::Vector{0, 0, 0, 1};
            p.previousWorldPosition = math::Vector{0, 0, 0, 1};
            for (math::Vector& c : p.cornerColour) {
                c = math::Vector{1, 1, 1, 1};
            }
        }
    }
};

struct Output {
    std::int32_t stride;
    std::vector<std::uint8_t> bytes;
    Output(std::int32_t stride, int primitives) : stride(stride), bytes(static_cast<std::size_t>(stride) * 6 * primitives + 64, kGuard) {}

    std::uint8_t* Out() { return bytes.data(); }
    math::Vector Position(int vertex) const
    {
        float v[3];
        std::memcpy(v, bytes.data() + vertex * stride, 12);
        return math::Vector{v[0], v[1], v[2], 1};
    }
    std::uint8_t Byte(int vertex, int offset) const { return bytes[static_cast<std::size_t>(vertex * stride + offset)]; }
    float Float(int vertex, int offset) const
    {
        float f;
        std::memcpy(&f, bytes.data() + vertex * stride + offset, 4);
        return f;
    }
};


}  // namespace pfx::draw::quadtest
