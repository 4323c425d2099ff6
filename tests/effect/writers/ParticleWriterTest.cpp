#include <gtest/gtest.h>

#include <string>

#include "effect/runtime/DrawInfo.h"
#include "effect/writers/ParticleWriter.h"

namespace pfx::draw {
namespace {

using math::Vector;

TEST(ParticleWriterTest, CornerAxesTurnWithTheRollInTheCameraPlane)
{
    struct Case {
        const char* name;
        float roll;
        bool turnedCamera;  // camera rows 0 and 1 are y and -x (a quarter turn about z)
        Vector a, b;
    };
    const Case cases[] = {
        {"roll 0, identity camera", 0.0f, false, {-0.7071068f, 0.7071068f, 0, 1}, {-0.7071068f, -0.7071068f, 0, 1}},
        {"roll -pi/4 puts A on row 1", -0.7853982f, false, {0, 1, 0, 1}, {-1, 0, 0, 1}},
        {"roll 0, turned camera", 0.0f, true, {-0.7071068f, -0.7071068f, 0, 1}, {0.7071068f, -0.7071068f, 0, 1}},
    };
    for (const Case& c : cases) {
        prim::particle::Primitive particle;
        particle.rotation = Vector{5.0f, -3.0f, c.roll, 1.0f};  // only z counts
        DrawInfo pass;
        if (c.turnedCamera) {
            math::Matrix::Set(pass.cameraMatrix, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        }
        Vector a{9, 9, 9, 9};
        Vector b{9, 9, 9, 9};
        Particle::CornerAxes(particle, pass, a, b);
        const std::string name = c.name;
        EXPECT_NEAR(a.x, c.a.x, 1e-6f) << name;
        EXPECT_NEAR(a.y, c.a.y, 1e-6f) << name;
        EXPECT_NEAR(a.z, c.a.z, 1e-6f) << name;
        EXPECT_EQ(a.w, 1.0f) << name;
        EXPECT_NEAR(b.x, c.b.x, 1e-6f) << name;
        EXPECT_NEAR(b.y, c.b.y, 1e-6f) << name;
        EXPECT_NEAR(b.z, c.b.z, 1e-6f) << name;
        EXPECT_EQ(b.w, 1.0f) << name;
    }
}

}  // namespace
}  // namespace pfx::draw
