/*
 * Resolves a draw kind to the byte-offset table of its emitter record, so state and texture code
 * reads blend, depth, alpha, fog, layer and soft fields through one lookup instead of per-kind
 * layouts.
 */
#include "effect/runtime/render/EmitterFields.h"

namespace pfx {

namespace {

constexpr EmitterRenderFields kQuad = {788, 828, 824, 825, 812, 816, 820, 832, 836, 840, 844, {860, 916}, 1152, 1156};
constexpr EmitterRenderFields kParticle = {652, 692, 688, 689, 676, 680, 684, 696, 700, 704, 708, {724, 780}, 836, 840};
constexpr EmitterRenderFields kSimpleParticle = {460, 500, 496, 497, 484, 488, 492, 504, -1, -1, -1, {508, -1}, 564, 568};
constexpr EmitterRenderFields kStripe = {692, 732, 728, 729, 716, 720, 724, 736, 740, 744, 748, {764, 820}, 888, 892};

}  // namespace

const EmitterRenderFields* RenderFieldsOf(std::int32_t drawKind)
{
    switch (drawKind) {
    case kDrawQuad: return &kQuad;
    case kDrawParticle:
    // Model emitters read these fields at the Particle offsets.
    case kDrawModel: return &kParticle;
    case kDrawSimpleParticle: return &kSimpleParticle;
    case kDrawStripe: return &kStripe;
    default: return nullptr;
    }
}

}  // namespace pfx
