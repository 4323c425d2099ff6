/*
 * Sets Quad corners at birth by cornerMode and each step from the size curve. Mode 0 gives a
 * rectangle from the half sizes, mode 2 draws each corner around its centre within its spread, and
 * other modes leave the corners as they are.
 */
#include "effect/runtime/instance/QuadManipulator.h"

namespace pfx::prim {
namespace {

// Corners are (-a,b), (a,b), (-a,-b), (a,-b) with w 1. For example, a 2 and b 1 give (-2,1),
// (2,1), (-2,-1), (2,-1).
void SetRectangle(quad::Primitive& p, float a, float b)
{
    p.corners[0] = math::Vector{-a, b, 0, 1};
    p.corners[1] = math::Vector{a, b, 0, 1};
    p.corners[2] = math::Vector{-a, -b, 0, 1};
    p.corners[3] = math::Vector{a, -b, 0, 1};
}

}  // namespace

void KindSteps<quad::Primitive>::Birth(quad::Primitive& p, const res::Quad& q, Random& generator)
{
    if (q.cornerMode == 0) {
        SetRectangle(p, q.halfWidth, q.halfHeight);
    } else if (q.cornerMode == 2) {
        for (int c = 0; c < 4; ++c) {
            generator.UniformVector(p.corners[c], q.cornerCentre[c], q.cornerSpread[c]);
        }
    }
    p.motionDelta = math::Vector{0, 0, 0, 1};
}

void KindSteps<quad::Primitive>::SizeCorners(quad::Primitive& p, const res::Quad& q, float t)
{
    const math::Vector size = q.sizeCurve.Evaluate(t);
    SetRectangle(p, size.x, size.y);
}

template struct QuadSteps<quad::Primitive, res::Quad>;

}  // namespace pfx::prim
