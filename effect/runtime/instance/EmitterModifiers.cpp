// The emitter's modifier states and modifier pass. Each primitive carries one state block per
// modifier child among the node's first 64 children, back to back in child order. Collision
// children are applied here; the blocks of the other modifier kinds are kept in place (zeroed)
// until their states and passes are built.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Collision.h"
#include "effect/runtime/instance/CollisionRecord.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/Records.h"

namespace pfx::obj::emitter {
namespace {

constexpr std::size_t kMaxChildren = 64;

// Calls visit(child record, byte offset of its block) for each modifier child in order.
template <class Visit>
void ForEachModifier(const fxsln::Image& image, const fxsln::Image::Record& record, Visit&& visit)
{
    const auto children = image.Children(record);
    const std::size_t used = std::min(children.size(), kMaxChildren);
    std::int64_t at = 0;
    for (std::size_t i = 0; i < used; ++i) {
        const fxsln::Image::Record& child = image.Records()[children[i]];
        const std::int64_t bytes = prim::ModifierStateBytes(child.kind);
        if (bytes > 0) {
            visit(child, at);
        }
        at += bytes;
    }
}

}  // namespace

void Base::InitModifierStates(std::int32_t first, std::int32_t end)
{
    if (modifierStateSize <= 0 || !modifierStates || !image || !record) {
        return;
    }
    for (std::int32_t i = first; i < end; ++i) {
        std::memset(modifierStates + static_cast<std::int64_t>(i) * modifierStateSize, 0,
                    static_cast<std::size_t>(modifierStateSize));
    }
    ForEachModifier(*image, *record, [&](const fxsln::Image::Record& child, std::int64_t at) {
        if (child.kind != fxsln::kCollision) {
            return;
        }
        const res::Collision node(*image, child);
        modifier::Collision::State state;
        modifier::InitState_Collision(node, state);
        for (std::int32_t i = first; i < end; ++i) {
            std::memcpy(modifierStates + static_cast<std::int64_t>(i) * modifierStateSize + at, &state, sizeof(state));
        }
    });
}

void Base::ApplyModifiers()
{
    if (modifierStateSize <= 0 || !modifierStates || liveCount <= 0 || !image || !record ||
        kind == fxsln::kMassParticle) {
        return;
    }
    WithRecord(kind, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        auto* pool = reinterpret_cast<P*>(primitives);
        for (std::int32_t k = 0; k < liveCount; ++k) {
            pool[liveList[k]].modifierOffset = math::Vector{0.0f, 0.0f, 0.0f, 1.0f};
        }
        ForEachModifier(*image, *record, [&](const fxsln::Image::Record& child, std::int64_t at) {
            if (child.kind != fxsln::kCollision) {
                return;
            }
            const res::Collision node(*image, child);
            for (std::int32_t k = 0; k < liveCount; ++k) {
                const std::int32_t i = liveList[k];
                P& p = pool[i];
                std::uint8_t* block = modifierStates + static_cast<std::int64_t>(i) * modifierStateSize + at;
                modifier::Collision::State state;
                std::memcpy(&state, block, sizeof(state));
                const math::Vector& s = *p.parentScale;
                state.primitiveRadius = std::max({std::fabs(s.x * p.scale.x), std::fabs(s.y * p.scale.y),
                                                  std::fabs(s.z * p.scale.z)});
                const math::Matrix& M = *p.parentMatrix;
                modifier::Collision::ApplyPlane(M, p.modifierOffset, state, node, p);
                modifier::Collision::ApplySphere(M, p.modifierOffset, state, node, p);
                modifier::Collision::ApplyBox(M, p.modifierOffset, state, node, p);
                std::memcpy(block, &state, sizeof(state));
            }
        });
    });
}

}  // namespace pfx::obj::emitter
