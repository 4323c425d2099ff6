#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/Primitive.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/writers/WorldPosition.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
namespace Q = Fxb::QuadField;
namespace P = Fxb::ParticleField;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;

// One emitter of the kind emitting one primitive on the first step only.
Fxb::Node OneShot(std::int32_t kind, std::int32_t life)
{
    Fxb::Node node(kind);
    node.Life(life).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1).Seed(1, 3);
    return node;
}

// The same randomised placement on any record of the Quad's layout.
Fxb::Node& Placement(Fxb::Node& node)
{
    node.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 2, 3).Vector(Q::kVelocitySpread, 0.5f, 0.5f, 0.5f);
    node.Vector(Q::kAcceleration, 0, -0.25f, 0).Vector(Q::kAccelerationSpread, 0.1f, 0.1f, 0.1f);
    node.Word(Q::kRotationMode, 1).Vector(Q::kAngularVelocity, 0.1f, 0.2f, 0.3f);
    node.Vector(Q::kAngularVelocitySpread, 0.05f, 0.05f, 0.05f);
    node.Word(Q::kScaleMode, 1).Vector(Q::kScale, 1, 1, 1).Vector(Q::kScaleSpread, 0.2f, 0.2f, 0.2f);
    node.Vector(Q::kScaleVelocity, 0.1f, 0, 0);
    node.Word(Q::kShapeMode, 1).Vector(Q::kShapeSize, 4, 2, 1);
    return node;
}

class ParticleStepTest : public InstancesFixture {
protected:
    Emitter& Build(Fxb::Node node)
    {
        Fxb::File file;
        file.root.Add(std::move(node));
        Effect* instance = Create(file);
        EXPECT_NE(instance, nullptr);
        instance_ = instance;
        return *static_cast<Emitter*>(instance->ChildObject(0));
    }
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            instance_->Update(UpdateInfo());
        }
    }
    static const prim::particle::Primitive& First(const Emitter& emitter)
    {
        return *reinterpret_cast<const prim::particle::Primitive*>(emitter.primitives);
    }

    Effect* instance_ = nullptr;
};

// The Particle is placed and moved by the Quad's code: the same placement fields and seed give
// the same life, scale, rotation and position step by step.
TEST_F(ParticleStepTest, PlacementAndMotionAreTheQuads)
{
    Fxb::Node quad = OneShot(Fxb::kQuad, 8);
    Fxb::Node particle = OneShot(Fxb::kParticle, 8);
    Emitter& q = Build(Placement(quad));
    Effect* quadInstance = instance_;
    Emitter& p = Build(Placement(particle));
    Effect* particleInstance = instance_;
    for (int step = 0; step < 6; ++step) {
        quadInstance->Update(UpdateInfo());
        particleInstance->Update(UpdateInfo());
        const auto& a = *reinterpret_cast<const prim::quad::Primitive*>(q.primitives);
        const auto& b = First(p);
        ASSERT_EQ(p.liveCount, 1) << step;
        EXPECT_EQ(q.lives[0].life, p.lives[0].life);
        EXPECT_EQ(a.position.x, b.position.x) << step;
        EXPECT_EQ(a.position.y, b.position.y) << step;
        EXPECT_EQ(a.position.z, b.position.z) << step;
        EXPECT_EQ(a.rotation.z, b.rotation.z) << step;
        EXPECT_EQ(a.scale.x, b.scale.x) << step;
    }
}

// Colour and alpha by (colourMode, alphaMode), read at the Particle's own offsets (the Quad's
// hold texture-layer fields in a Particle record). Alpha curve 2 at t 0 to 0 at t 1.
TEST_F(ParticleStepTest, ColourAndAlphaByTheirModes)
{
    struct Case {
        const char* name;
        std::int32_t colourMode, alphaMode;
        float alpha;
        float storedAlpha;  // p.alpha after the first step
        float r, g, b, a;  // the colour after the first and the third step
        float laterR, laterA;
    };
    // Colour curve: (0, 0.5, 2) at t 0 to (1, 0.5, 2) at t 1; alpha curve 2 to 0.
    const Case cases[] = {
        // An unclamped alpha above 1 is kept and shows as 1.
        {"constant colour, constant alpha", 0, 0, 1.5f, 1.5f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
        {"constant colour, alpha curve", 0, 1, 1.5f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f},
        {"colour curve, constant alpha", 1, 0, 0.75f, 0.75f, 0.25f, 0.5f, 1.0f, 0.75f, 0.75f, 0.75f},
        {"colour curve, alpha curve", 1, 1, 0.75f, 1.0f, 0.25f, 0.5f, 1.0f, 1.0f, 0.75f, 0.5f},
    };
    for (const Case& c : cases) {
        Fxb::Node node = OneShot(Fxb::kParticle, 4);
        node.Word(P::kColourMode, c.colourMode).Vector(P::kColour, 2.0f, 0.5f, -1.0f, 1.0f);
        node.VectorCurve(P::kColour + 36, {Fxb::VectorKey{{1, 1, 1}, {}, {0, 0.5f, 2, 1}, 0.0f},
                                           Fxb::VectorKey{{1, 1, 1}, {}, {1, 0.5f, 2, 1}, 1.0f}});
        node.Word(P::kAlphaMode, c.alphaMode).Float(P::kAlpha, c.alpha);
        node.Curve(P::kAlphaCurve, {{1, 0, 0, 2.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}});
        Emitter& emitter = Build(node);
        Step();
        const prim::particle::Primitive& p = First(emitter);
        EXPECT_EQ(p.alpha, c.storedAlpha) << c.name;
        EXPECT_EQ(p.colour.x, c.r) << c.name;
        EXPECT_EQ(p.colour.y, c.g) << c.name;
        EXPECT_EQ(p.colour.z, c.b) << c.name;
        EXPECT_EQ(p.colour.w, c.a) << c.name;
        Step(2);
        EXPECT_EQ(p.colour.x, c.laterR) << c.name;
        EXPECT_EQ(p.colour.w, c.laterA) << c.name;
    }
}

TEST_F(ParticleStepTest, WithoutACollisionChildThePreviousWorldPositionStays)
{
    Fxb::Node node = OneShot(Fxb::kParticle, 6);
    node.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 2, 3);
    Emitter& emitter = Build(node);
    for (int step = 0; step < 6; ++step) {
        Step();
        const math::Vector& w = First(emitter).previousWorldPosition;
        EXPECT_EQ(w.x, 0.0f);
        EXPECT_EQ(w.y, 0.0f);
        EXPECT_EQ(w.z, 0.0f);
        EXPECT_EQ(w.w, 1.0f);
    }
    EXPECT_EQ(First(emitter).position.x, 5.0f);
}

// Two layers, each animated from its own layer block: layer 0 counts pattern cells every step,
// layer 1 walks a looping two-frame table every second step.
TEST_F(ParticleStepTest, TwoLayersAnimateIndependently)
{
    Fxb::Node node = OneShot(Fxb::kParticle, 20);
    node.Word(P::kTextureLayerMode, 1);
    node.Word(P::kTextureLayer + Q::kUvMode, 1).Word(P::kTextureLayer + Q::kUvInterval, 1);
    const std::uint32_t layer1 = P::kTextureLayer + Q::kTextureLayerBytes;
    node.Word(layer1 + Q::kUvMode, 3).Word(layer1 + Q::kUvInterval, 2);
    node.UvFrames(1, true, {Fxb::UvFrame{1, 0, 0, 0.5f, 1}, Fxb::UvFrame{1, 0.5f, 0, 0.5f, 1}});
    Emitter& emitter = Build(node);
    std::vector<int> cells, frames;
    for (int step = 0; step < 8; ++step) {
        Step();
        cells.push_back(First(emitter).uvState[0].index);
        frames.push_back(First(emitter).uvState[1].index);
    }
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}));
}

// Three particles born on steps 1-3 moving along +x and +z, one vertex pass per step: the
// six-vertex quads land in the node's space (unsorted the oldest first, sorted the nearest),
// and world positions are recorded only under a collision child.
TEST_F(ParticleStepTest, TheVertexPassWritesParticlesAndRecordsPositionsOnlyWithACollisionChild)
{
    for (const bool sorted : {false, true}) {
        for (const bool collision : {false, true}) {
            Fxb::File file;
            file.sortByDepth = sorted;
            file.straightAlpha = true;
            Fxb::Node node = OneShot(Fxb::kParticle, 10);
            node.DrawKind(1).BurstRepeat(3).Visible(true).Vector(Q::kScale, 1, 1, 1);
            node.Word(Q::kPositionMode, 1).Vector(Q::kVelocity, 1, 0, 1);
            node.Word(P::kTextureLayer + Q::kUvMode, 4);
            if (collision) {
                node.Add(Fxb::Node(Fxb::kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -1, 0).Vector(164, 1, 1, 1));
            }
            file.root.Add(std::move(node));
            Effect* instance = Create(file);
            ASSERT_NE(instance, nullptr);
            Emitter& emitter = *static_cast<Emitter*>(instance->ChildObject(0));
            DrawInfo pass;
            for (int step = 0; step < 3; ++step) {
                instance->Update(UpdateInfo());
                std::fill(vertices_.buffer.begin(), vertices_.buffer.end(), 0xEE);
                instance->WriteVertices(&pass);
            }
            ASSERT_EQ(emitter.liveCount, 3);
            float x;
            std::memcpy(&x, vertices_.buffer.data(), 4);
            EXPECT_NEAR(x, sorted ? -0.70710677f : 2.0f - 0.70710677f, 1e-6f) << sorted;
            EXPECT_EQ(vertices_.buffer[3 * 6 * 24], 0xEE) << "nothing past the reserved quads";
            EXPECT_EQ(emitter.drawList.count, sorted ? 3 : 0);
            const auto* pool = reinterpret_cast<const prim::particle::Primitive*>(emitter.primitives);
            for (int i = 0; i < 3; ++i) {
                const math::Vector& w = pool[i].previousWorldPosition;
                const math::Vector expected = collision ? draw::WorldPosition(pool[i]) : math::Vector{0, 0, 0, 1};
                EXPECT_EQ(w.x, expected.x) << i << collision;
                EXPECT_EQ(w.z, expected.z) << i << collision;
                EXPECT_EQ(w.w, expected.w) << i << collision;
            }
            if (collision) {
                EXPECT_NE(pool[0].previousWorldPosition.x, 0.0f);
            }
        }
    }
}

// Modifier children act on Particle primitives as on Quads: a gravity child moves the drawn
// square by the triangular numbers while the particle's own position stays.
TEST_F(ParticleStepTest, AGravityChildMovesTheDrawnParticle)
{
    Fxb::File file;
    file.straightAlpha = true;
    Fxb::Node node = OneShot(Fxb::kParticle, 10);
    node.DrawKind(1).Visible(true).Vector(Q::kScale, 1, 1, 1).Word(P::kTextureLayer + Q::kUvMode, 4);
    node.Add(Fxb::Node(Fxb::kGravity).Byte(44, 1).Float(64, 0.25f).Vector(80, 0, -1, 0));
    file.root.Add(std::move(node));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = *static_cast<Emitter*>(instance->ChildObject(0));
    DrawInfo pass;
    for (int n = 1; n <= 6; ++n) {
        instance->Update(UpdateInfo());
        instance->WriteVertices(&pass);
        ASSERT_EQ(emitter.liveCount, 1);
        const float drop = -0.25f * static_cast<float>(n * (n + 1) / 2);
        EXPECT_FLOAT_EQ(First(emitter).modifierOffset.y, drop) << "step " << n;
        EXPECT_EQ(First(emitter).position.y, 0.0f) << "its own position stays";
        float y;
        std::memcpy(&y, vertices_.buffer.data() + 4, 4);
        EXPECT_NEAR(y, drop + 0.70710677f, 1e-5f) << "vertex 0, step " << n;
    }
}

}  // namespace
}  // namespace pfx
