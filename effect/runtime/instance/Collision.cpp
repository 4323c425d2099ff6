/*
 * Implements the collision modifier's contact tests, responses and birth-time state. Start builds
 * the tested point from the target's transformed position plus the modifier offset and the
 * accumulated collision offset, and the shape point from the state's position. The Test functions
 * decide contact, and Displace and Reflect respond. AddOffset then folds the collision offset into
 * the caller's modifier offset. InitState_Collision fills the state once from time-zero curve
 * values, with a zero offset that later passes accumulate into.
 */
#include "effect/runtime/instance/Collision.h"

#include <algorithm>
#include <cfloat>
#include <utility>

namespace pfx::obj::modifier {
namespace {

// Subtracts only xyz; w is set to 1, not subtracted.
math::Vector Minus(const math::Vector& a, const math::Vector& b)
{
    return math::Vector{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}

// Source 1 selects the curve at time 0; any other value selects the constant.
math::Vector AtTimeZero(std::int32_t source, const math::Vector& constant, const res::VectorCurve& curve)
{
    return source == 1 ? curve.Evaluate(0.0f) : constant;
}

}  // namespace

bool Collision::TestPlane(const math::Vector& P, const math::Vector& S, const math::Vector& n, float r,
                          const math::Vector& Q, math::Vector& contact, math::Vector& push)
{
    // Signed distance of P from the plane through Q; n is taken as unit length. Example: n =
    // (0,0,1), Q.z = 0, P.z = 0.3, r = 0.5 gives d = 0.3, contact z = 0, depth 0.2.
    const float d = math::Dot3(n, P) - math::Dot3(n, Q);
    // Written so that a NaN distance or radius is no contact.
    if (!(std::fabs(d) <= r)) {
        return false;
    }
    contact = math::Vector{P.x - n.x * d, P.y - n.y * d, P.z - n.z * d, P.w};
    // The push runs along the direction of motion (S to P), not along the normal, scaled by the
    // penetration depth.
    push = Minus(P, S);
    math::Normalize3(push);
    const float depth = r - std::fabs(d);
    push.x *= depth;
    push.y *= depth;
    push.z *= depth;
    return true;
}

bool Collision::TestSphere(const math::Vector& C, const math::Vector& P, const math::Vector& S, float R,
                           math::Vector& hit)
{
    // Ray–sphere test with unit direction u from S: b = u.m and c = |m|² − R² are the half-b and c
    // terms of the quadratic in t.
    const math::Vector segment = Minus(P, S);
    const float length2 = math::Dot3(segment, segment);
    math::Vector u = segment;
    math::Normalize3(u);
    const math::Vector m = Minus(S, C);
    const float b = math::Dot3(u, m);
    const float c = math::Dot3(m, m) - R * R;
    // S outside the sphere and moving away from it means no hit.
    if (c > 0.0f && b > 0.0f) {
        return false;
    }
    const float discriminant = b * b - c;
    if (discriminant < 0.0f) {
        return false;
    }
    const float s = std::sqrt(discriminant);
    const float t1 = s - b;
    const float t0 = -s - b;
    // The far root behind S means the sphere lies wholly behind the start.
    if (t1 <= 0.0f) {
        return false;
    }
    float t = t0;
    if (t0 < 0.0f && std::fabs(t1) > std::fabs(t0)) {
        t = t1;
    }
    // Compares squared distances, so a hit past P is rejected. Example: S = (0,0,-5), P = (0,0,5),
    // C at the origin, R = 1 gives t0 = 4, t1 = 6, t = 4, hit (0,0,-1).
    if (t * t > length2) {
        return false;
    }
    hit = math::Vector{S.x + u.x * t, S.y + u.y * t, S.z + u.z * t, 1.0f};
    return true;
}

bool Collision::TestBox(const math::Vector& P, const math::Vector& S, const math::Vector& lo, const math::Vector& hi,
                        float r, math::Vector& entry)
{
    if (math::IsZeroPoint(S)) {
        return false;
    }
    const math::Vector d = Minus(P, S);
    math::Vector u = d;
    math::Normalize3(u);
    // The segment's end pushed out by r along the motion, used both for slab parallel checks and
    // for the final distance limit.
    const math::Vector e{d.x + u.x * r, d.y + u.y * r, d.z + u.z * r, 1.0f};
    float tmin = -FLT_MAX;
    float tmax = FLT_MAX;
    const float start[3] = {S.x, S.y, S.z};
    const float direction[3] = {u.x, u.y, u.z};
    const float extent[3] = {e.x, e.y, e.z};
    const float low[3] = {lo.x, lo.y, lo.z};
    const float high[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        // The axis test uses the lengthened segment's component, not the direction. A flat axis
        // requires S to lie inside that slab.
        if (std::fabs(extent[i]) < FLT_EPSILON) {
            if (start[i] < low[i] || start[i] > high[i]) {
                return false;
            }
            continue;
        }
        const float reciprocal = 1.0f / direction[i];
        float t1 = (low[i] - start[i]) * reciprocal;
        float t2 = (high[i] - start[i]) * reciprocal;
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        // Slab method: the entry time is the latest near-slab time, the exit the earliest far-slab
        // time.
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) {
            return false;
        }
    }
    const math::Vector H{u.x * tmin, u.y * tmin, u.z * tmin, 1.0f};
    // The entry point must be nearer to S than the lengthened end.
    if (math::Dot3(H, H) >= math::Dot3(e, e)) {
        return false;
    }
    entry = math::Vector{S.x + H.x, S.y + H.y, S.z + H.z, 1.0f};
    return true;
}

void Collision::Displace(const math::Vector& n, const math::Vector& overshoot, State& state)
{
    // Adds twice the overshoot's normal component, reversed. Example: n = (0,0,1), D = (0,0,0.2)
    // moves offset.z by -0.4.
    const float k = -2.0f * math::Dot3(n, overshoot);
    state.offset.x += k * n.x;
    state.offset.y += k * n.y;
    state.offset.z += k * n.z;
}

void Collision::Reflect(const math::Vector& n, const math::Vector& restitution, math::Vector& velocity)
{
    // Restitution is per axis: e = 1 mirrors the normal component, e = 0 removes it. Example: n =
    // (0,0,1), v.z = -2, e.z = 0.5 gives v.z = 1.
    const float u = -math::Dot3(n, velocity);
    velocity.x += (1.0f + restitution.x) * n.x * u;
    velocity.y += (1.0f + restitution.y) * n.y * u;
    velocity.z += (1.0f + restitution.z) * n.z * u;
}

Collision::Common Collision::Start(const math::Matrix& M, const math::Vector& position,
                                   const math::Vector& modifierOffset, const State& state)
{
    // Row-vector transform of the target's position into world space.
    const math::Vector W = math::TransformRow(position, M);
    Common c;
    c.P = math::Vector{W.x + modifierOffset.x + state.offset.x, W.y + modifierOffset.y + state.offset.y,
                       W.z + modifierOffset.z + state.offset.z, 1.0f};
    c.C = math::TransformRow(state.position, M);
    // w is forced to 1 whatever the transform leaves there.
    c.C.w = 1.0f;
    return c;
}

void Collision::AddOffset(const State& state, math::Vector& modifierOffset)
{
    // Folding the collision offset into the modifier offset lets later modifiers in the same pass
    // see the displaced position.
    modifierOffset.x += state.offset.x;
    modifierOffset.y += state.offset.y;
    modifierOffset.z += state.offset.z;
}

void InitState_Collision(const res::Collision& node, Collision::State& state)
{
    constexpr math::Vector kZeroPoint{0.0f, 0.0f, 0.0f, 1.0f};
    // Every vector starts as the point (0,0,0,1). Shapes other than plane, sphere and box keep
    // only this.
    state.normal = state.size = state.position = state.rotation = kZeroPoint;
    state.primitiveRadius = 0.0f;
    if (node.shape == res::Collision::kPlane) {
        // planeAxis 0 selects +z, 1 selects +x, and any other value selects +y.
        state.normal = node.planeAxis == 0   ? math::Vector{0.0f, 0.0f, 1.0f, 1.0f}
                       : node.planeAxis == 1 ? math::Vector{1.0f, 0.0f, 0.0f, 1.0f}
                                             : math::Vector{0.0f, 1.0f, 0.0f, 1.0f};
        state.position = AtTimeZero(node.positionSource, node.position, node.positionCurve);
        state.rotation = math::DegToRad3(AtTimeZero(node.rotationSource, node.rotation, node.rotationCurve));
        // A plane reads its size only when planeUsesSize is set.
        if (node.planeUsesSize != 0) {
            state.size = AtTimeZero(node.sizeSource, node.size, node.sizeCurve);
        }
        math::Matrix turn;
        math::Matrix::RotateEulerXYZ(state.rotation, turn);
        const math::Vector n = state.normal;
        // Turns the normal as a row vector by the upper 3x3 of the rotation matrix.
        state.normal = math::Vector{n.x * turn.At(0, 0) + n.y * turn.At(1, 0) + n.z * turn.At(2, 0),
                                    n.x * turn.At(0, 1) + n.y * turn.At(1, 1) + n.z * turn.At(2, 1),
                                    n.x * turn.At(0, 2) + n.y * turn.At(1, 2) + n.z * turn.At(2, 2), 1.0f};
    } else if (node.shape == res::Collision::kSphere || node.shape == res::Collision::kBox) {
        // Sphere and box keep a zero rotation; only position and size are read.
        state.position = AtTimeZero(node.positionSource, node.position, node.positionCurve);
        state.size = AtTimeZero(node.sizeSource, node.size, node.sizeCurve);
    }
    // Each target starts with no accumulated displacement.
    state.offset = kZeroPoint;
}

}  // namespace pfx::obj::modifier
