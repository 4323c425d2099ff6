// The emitter's modifier states and modifier pass. Each primitive carries one state block per
// modifier child among the node's first 64 children, back to back in child order. The pass
// goes child by child over the live list: a primitive's result depends only on its own run and
// on the children before, so this order gives what primitive by primitive would.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/ModifierChildren.h"

namespace pfx::obj::emitter {
namespace {

// The collision radius of a primitive: its size times the parent's scale, the largest axis.
template <class P>
float CollisionRadius(const P& p)
{
    // The primitive must already be bound to a parent slot, since parentScale is dereferenced.
    // E.g. parent scale (2, 1, 1) and scale (0.5, 3, 1) give max(1, 3, 1) = 3.
    const math::Vector& s = *p.parentScale;
    return std::max({std::fabs(s.x * p.scale.x), std::fabs(s.y * p.scale.y), std::fabs(s.z * p.scale.z)});
}

// A SimpleParticle's single size stands for all three axes.
float CollisionRadius(const prim::simpleparticle::Primitive& p)
{
    // E.g. parent scale (1, -4, 2) with pointSize 0.5 gives max(0.5, 2, 1) = 2.
    const math::Vector& s = *p.parentScale;
    return std::max({std::fabs(s.x * p.pointSize), std::fabs(s.y * p.pointSize), std::fabs(s.z * p.pointSize)});
}

}  // namespace

void Base::InitModifierStates(std::int32_t first, std::int32_t end)
{
    // Returns without work when the emitter has no modifier states or no image and record. Each
    // primitive's run sits at i * modifierStateSize, so [first, end) must lie within the primitive
    // capacity.
    if (modifierStateSize <= 0 || !modifierStates || !image || !record) {
        return;
    }
    const modifier::Children children(*image, *record);
    for (std::int32_t i = first; i < end; ++i) {
        // Fields no rule writes (unknown sources) read as 0.
        std::uint8_t* run = modifierStates + static_cast<std::int64_t>(i) * modifierStateSize;
        std::memset(run, 0, static_cast<std::size_t>(modifierStateSize));
        // InitRun draws from the emitter's own random stream, so the order in which primitives are
        // prepared changes the values each one gets.
        modifier::InitRun(children, run, random);
    }
}

void Base::UpdateModifierStates(const UpdateInfo& info)
{
    // Device-simulated kinds are skipped because they keep neither life blocks nor modifier
    // states. The life blocks are passed so that curves can be read at each primitive's age.
    if (modifierStateSize <= 0 || !modifierStates || liveCount <= 0 || !image || !record ||
        KindOf(kind).simulatedOnDevice) {
        return;
    }
    const modifier::Children children(*image, *record);
    modifier::UpdateRuns(children, modifierStates, modifierStateSize, lives, liveList, liveCount, info.rate);
}

void Base::ApplyModifiers(const UpdateInfo& info)
{
    // Runs after UpdatePrimitives has rebuilt liveList and liveCount for this step, and it reads
    // each primitive's parentMatrix, so parent bindings must already be in place. E1 is the
    // instance's birth matrix and E2 its world matrix.
    if (modifierStateSize <= 0 || !modifierStates || liveCount <= 0 || !image || !record || !instanceData ||
        KindOf(kind).simulatedOnDevice) {
        return;
    }
    const modifier::Children children(*image, *record);
    const float dt = info.rate;
    const math::Matrix& E1 = instanceData->birthMatrix;
    const math::Matrix& E2 = instanceData->worldMatrix;
    // WithRecord resolves the kind to its primitive type, so the pool is read with that type's
    // stride.
    WithRecord(kind, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        auto* pool = reinterpret_cast<P*>(primitives);
        for (std::int32_t k = 0; k < liveCount; ++k) {
            // Every live offset restarts from the point (0, 0, 0, 1) each step, so the offset is
            // rebuilt and not accumulated across steps.
            math::SetZeroPoint(pool[liveList[k]].modifierOffset);
        }
        const auto each = [&](auto&& apply) {
            for (std::int32_t k = 0; k < liveCount; ++k) {
                const std::int32_t i = liveList[k];
                P& p = pool[i];
                // The age handed on is 1 minus the life's remaining value: remaining 0.25 gives
                // 0.75.
                apply(p, *p.parentMatrix, modifierStates + static_cast<std::int64_t>(i) * modifierStateSize,
                      1.0f - lives[i].remaining);
            }
        };
        using modifier::BlockAt;
        for (const modifier::Child& child : children) {
            const std::int64_t at = child.at;
            // The child's node variant picks the apply function, and monostate children pass
            // through untouched. The value at is the child's byte offset inside each primitive's
            // run.
            std::visit(
                modifier::detail::Overloaded{
                    [](const std::monostate&) {},
                    [&](const res::Acceleration& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float) {
                            modifier::Apply_Type9(M, p.modifierOffset, BlockAt<modifier::Acceleration::State>(run, at),
                                                  node);
                        });
                    },
                    [&](const res::ForceField& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float) {
                            modifier::Apply_Type10(M, p.modifierOffset, BlockAt<modifier::ForceField::State>(run, at),
                                                   node, p, dt, E1);
                        });
                    },
                    [&](const res::Vortex& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float age) {
                            modifier::Apply_Type11(M, p.modifierOffset, BlockAt<modifier::Vortex::State>(run, at), node,
                                                   p, age, dt, E1);
                        });
                    },
                    [&](const res::RadialForce& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float) {
                            modifier::Apply_Type12(M, p.modifierOffset,
                                                   BlockAt<modifier::RadialForce::State>(run, at), node, p, E1);
                        });
                    },
                    [&](const res::Damping& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float) {
                            modifier::Apply_Type13(M, p.modifierOffset, BlockAt<modifier::Damping::State>(run, at),
                                                   node, p, dt);
                        });
                    },
                    [&](const res::Collision& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float) {
                            auto& state = BlockAt<modifier::Collision::State>(run, at);
                            // The radius is refreshed each step before the tests, since the scale
                            // and the parent's scale can change.
                            state.primitiveRadius = CollisionRadius(p);
                            // The plane, sphere and box tests run in that order on the same
                            // offset, so each test sees the offset left by the one before.
                            modifier::Collision::ApplyPlane(M, p.modifierOffset, state, node, p);
                            modifier::Collision::ApplySphere(M, p.modifierOffset, state, node, p);
                            modifier::Collision::ApplyBox(M, p.modifierOffset, state, node, p);
                        });
                    },
                    [&](const res::Goal& node) {
                        each([&](P& p, const math::Matrix& M, std::uint8_t* run, float age) {
                            // Goal is the only modifier here that receives the instance's world
                            // matrix instead of its birth matrix.
                            modifier::Apply_Type15(M, p.modifierOffset, BlockAt<modifier::Goal::State>(run, at), node,
                                                   p, age, E2);
                        });
                    },
                },
                child.node);
        }
    });
}

}  // namespace pfx::obj::emitter
