#include "effect/writers/ParticleWriter.h"

namespace pfx::draw {
namespace {

constexpr float kQuarterPi = 0.7853982f;

math::Vector AlongCameraRows(float x, float y, const math::Matrix& C)
{
    return math::Vector{x * C.At(0, 0) + y * C.At(1, 0), x * C.At(0, 1) + y * C.At(1, 1),
                        x * C.At(0, 2) + y * C.At(1, 2), 1.0f};
}

}  // namespace

void Particle::CornerAxes(const prim::particle::Primitive& particle, const DrawInfo& pass, math::Vector& axisA,
                          math::Vector& axisB)
{
    const float a = -particle.rotation.z - kQuarterPi;
    float s;
    float c;
    math::SinCos(a, s, c);
    axisA = AlongCameraRows(s, c, pass.cameraMatrix);
    axisB = AlongCameraRows(-c, s, pass.cameraMatrix);
}

}  // namespace pfx::draw
