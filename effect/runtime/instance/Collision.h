#pragma once

// The collision modifier: three stateless contact tests (a point in a band about a plane, a
// moving point against a sphere, a lengthened segment against an axis-aligned box) and the
// three responses that keep a per-primitive collision offset and reflect the velocity. The
// responses are one template over the target record: every primitive kind and the spawn slots
// carry `position`, `velocity`, `previousWorldPosition` and `modifierOffset`. Plain functions
// on the caller's data, run by the thread that steps the instance; no lock, no allocation.

#include <cmath>

#include "effect/runtime/data/CollisionRecord.h"
#include "effect/runtime/math/Matrix.h"
#include "effect/runtime/math/Vector.h"

namespace pfx::obj::modifier {

class Collision {
public:
    // The per-target state block: plain floats back to back (84 bytes).
    struct State {
        math::Vector normal;  // plane normal, turned by the plane's rotation
        math::Vector size;  // sphere radius in x, box half extents
        math::Vector position;  // shape point in the parent's space
        math::Vector rotation;  // radians
        float primitiveRadius;  // rewritten by the modifier pass before each use
        math::Vector offset;  // accumulated collision displacement
    };

    // d = n.P - n.Q; false when r < |d| or either is NaN. Otherwise contact = P - n d and push =
    // unit(P - S) (r - |d|), w 1 (a zero push when P equals S).
    static bool TestPlane(const math::Vector& P, const math::Vector& S, const math::Vector& n, float r,
                          const math::Vector& Q, math::Vector& contact, math::Vector& push);
    // The segment from S to P against the sphere (C, R); the hit point on a hit.
    static bool TestSphere(const math::Vector& C, const math::Vector& P, const math::Vector& S, float R,
                           math::Vector& hit);
    // The segment from S toward P, lengthened by r, against the box lo..hi; the entry point on a
    // hit. Never a hit while S is unrecorded, (0, 0, 0, 1).
    static bool TestBox(const math::Vector& P, const math::Vector& S, const math::Vector& lo, const math::Vector& hi,
                        float r, math::Vector& entry);

    // Each acts only when the record's shape is its own; the modifier pass calls all three.
    template <class Target>
    static void ApplyPlane(const math::Matrix& M, math::Vector& modifierOffset, State& state, const res::Collision& node,
                           Target& target);
    template <class Target>
    static void ApplySphere(const math::Matrix& M, math::Vector& modifierOffset, State& state,
                            const res::Collision& node, Target& target);
    template <class Target>
    static void ApplyBox(const math::Matrix& M, math::Vector& modifierOffset, State& state, const res::Collision& node,
                         Target& target);

    // The response: offset += -2 (n.D) n, then each velocity axis += (1 + e_i) n_i (-(n.v)).
    static void Displace(const math::Vector& n, const math::Vector& overshoot, State& state);
    static void Reflect(const math::Vector& n, const math::Vector& restitution, math::Vector& velocity);

private:
    struct Common {
        math::Vector P;  // tested point: world position + modifier offset + collision offset
        math::Vector C;  // shape point in world space
    };
    static Common Start(const math::Matrix& M, const math::Vector& position, const math::Vector& modifierOffset,
                        const State& state);
    static void AddOffset(const State& state, math::Vector& modifierOffset);
};

// Fills a state block from the record when its target is born (curves at time 0).
void InitState_Collision(const res::Collision& node, Collision::State& state);

template <class Target>
void Collision::ApplyPlane(const math::Matrix& M, math::Vector& modifierOffset, State& state,
                           const res::Collision& node, Target& target)
{
    if (node.shape != res::Collision::kPlane) {
        return;
    }
    const math::Vector& S = target.previousWorldPosition;
    if (math::IsZeroPoint(S)) {
        return;
    }
    const Common c = Start(M, target.position, modifierOffset, state);
    const math::Vector& N = state.normal;
    math::Vector contact;
    math::Vector push;
    bool hit = TestPlane(c.P, S, N, state.primitiveRadius, c.C, contact, push);
    if (!hit) {
        // Crossing: the step from S to P passes the plane (0 <= t <= 1; a NaN fails).
        const math::Vector step{c.P.x - S.x, c.P.y - S.y, c.P.z - S.z, 1.0f};
        const float t = (math::Dot3(N, c.C) - math::Dot3(N, S)) / math::Dot3(N, step);
        if (t >= 0.0f && t <= 1.0f) {
            const math::Vector X{S.x + step.x * t, S.y + step.y * t, S.z + step.z * t, 1.0f};
            push = math::Vector{c.P.x - X.x, c.P.y - X.y, c.P.z - X.z, 1.0f};
            hit = true;
        }
    }
    if (hit) {
        Displace(N, push, state);
        Reflect(N, node.restitution, target.velocity);
    }
    AddOffset(state, modifierOffset);
}

template <class Target>
void Collision::ApplySphere(const math::Matrix& M, math::Vector& modifierOffset, State& state,
                            const res::Collision& node, Target& target)
{
    if (node.shape != res::Collision::kSphere) {
        return;
    }
    const math::Vector& S = target.previousWorldPosition;
    if (math::IsZeroPoint(S)) {
        return;
    }
    const Common c = Start(M, target.position, modifierOffset, state);
    const float R = state.size.x;
    const float r = state.primitiveRadius;
    const math::Vector V{c.P.x - c.C.x, c.P.y - c.C.y, c.P.z - c.C.z, 1.0f};
    const float L2 = math::Dot3(V, V);
    bool contact = false;
    float depth = 0.0f;
    if (R * R > L2) {
        depth = std::sqrt(L2) + r - R;
        contact = depth > 0.0f;
    } else if (L2 <= (r + R) * (r + R)) {
        depth = std::sqrt(L2) - r - R;
        contact = true;
    }
    if (contact) {
        // The normal points from the centre toward the primitive, so the push moves it off the wall.
        math::Vector n = V;
        math::Normalize3(n);
        const math::Vector overshoot{n.x * depth, n.y * depth, n.z * depth, 1.0f};
        Displace(n, overshoot, state);
        Reflect(n, node.restitution, target.velocity);
    } else {
        math::Vector hit;
        if (TestSphere(c.C, c.P, S, R, hit)) {
            math::Vector n{hit.x - c.C.x, hit.y - c.C.y, hit.z - c.C.z, 1.0f};
            math::Normalize3(n);
            Reflect(n, node.restitution, target.velocity);
        }
    }
    AddOffset(state, modifierOffset);
}

template <class Target>
void Collision::ApplyBox(const math::Matrix& M, math::Vector& modifierOffset, State& state, const res::Collision& node,
                         Target& target)
{
    if (node.shape != res::Collision::kBox) {
        return;
    }
    const Common c = Start(M, target.position, modifierOffset, state);
    const math::Vector& E = state.size;
    const math::Vector lo{c.C.x - E.x, c.C.y - E.y, c.C.z - E.z, 1.0f};
    const math::Vector hi{c.C.x + E.x, c.C.y + E.y, c.C.z + E.z, 1.0f};
    math::Vector H;
    if (TestBox(c.P, target.previousWorldPosition, lo, hi, state.primitiveRadius, H)) {
        math::Vector n{0.0f, 0.0f, 0.0f, 1.0f};
        if (H.x == lo.x) {
            n.x = -1.0f;
        } else if (H.y == lo.y) {
            n.y = -1.0f;
        } else if (H.z == lo.z) {
            n.z = -1.0f;
        } else if (H.x == hi.x) {
            n.x = 1.0f;
        } else if (H.y == hi.y) {
            n.y = 1.0f;
        } else if (H.z == hi.z) {
            n.z = 1.0f;
        }
        math::Vector offset{c.P.x - H.x, c.P.y - H.y, c.P.z - H.z, 1.0f};
        math::Vector q = offset;
        math::Normalize3(q);
        const float along = math::Dot3(q, n);
        state.offset = math::Vector{offset.x * along, offset.y * along, offset.z * along, state.offset.w};
        Reflect(n, node.restitution, target.velocity);
    }
    AddOffset(state, modifierOffset);
}

}  // namespace pfx::obj::modifier
