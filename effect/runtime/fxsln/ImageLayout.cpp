/*
 * Holds the per-kind record layout table that the relocation walk checks records against, and two
 * lookups over it. Each entry pairs a node kind with its string-area and data-area offset fields,
 * its curve fields, an inline parameter-table field, a minimum record size and, for Quad, Particle
 * and Stripe, the texture-layer fields. FindKindLayout picks one entry by kind.
 * SmallestRecordBytes gives the least minimum size, which bounds how many child records the
 * remaining bytes can hold.
 */
#include "effect/runtime/fxsln/ImageLayout.h"

#include <algorithm>
#include <array>

namespace pfx::fxsln {
namespace {

// Each array lists byte offsets from a record's start. Every field in an S array holds a
// string-area offset and every field in a D array a data-area offset; the walk skips a field whose
// value is -1. Every S list begins with 24 (head::kName) and every D list with 20
// (head::kChildTable).
constexpr std::uint32_t kNullS[] = {24, 156, 160};
constexpr std::uint32_t kNullD[] = {20, 144, 272, 312, 388, 428, 508, 548, 628, 648};
constexpr std::uint32_t kQuadS[] = {24, 176, 180, 860, 864, 916, 920};
constexpr std::uint32_t kQuadD[] = {20, 164, 292, 332, 408, 448, 528, 568, 652, 696, 740, 784, 808, 912, 968, 1012};
constexpr std::uint32_t kParticleS[] = {24, 176, 180, 724, 728, 780, 784};
constexpr std::uint32_t kParticleD[] = {20, 164, 292, 332, 408, 448, 528, 568, 648, 672, 776, 832};
constexpr std::uint32_t kSimpleS[] = {24, 176, 180, 508, 512};
constexpr std::uint32_t kSimpleD[] = {20, 164, 292, 332, 384, 400, 456, 480};
constexpr std::uint32_t kMassS[] = {24, 132, 136, 376, 380, 420, 424};
constexpr std::uint32_t kMassD[] = {20, 348, 412};
constexpr std::uint32_t kModelS[] = {24, 176, 180, 724, 728};
constexpr std::uint32_t kModelD[] = {20, 164, 292, 332, 408, 448, 528, 568, 648, 672};
constexpr std::uint32_t kStripeS[] = {24, 172, 176, 764, 768, 820, 824};
constexpr std::uint32_t kStripeD[] = {20, 160, 288, 328, 404, 444, 520, 560, 644, 688, 712, 816, 872};
// Shared by the force kinds from Gravity to Collision, whose only string field is the record name.
constexpr std::uint32_t kNameOnly[] = {24};
constexpr std::uint32_t kGravityD[] = {20, 72, 100};
constexpr std::uint32_t kDirectionalD[] = {20, 88, 108, 136, 180};
constexpr std::uint32_t kVortexD[] = {20, 88, 116, 136, 156};
constexpr std::uint32_t kAttractorD[] = {20, 76, 96, 124};
constexpr std::uint32_t kDragD[] = {20, 72};
constexpr std::uint32_t kCollisionD[] = {20, 104, 132, 160};
constexpr std::uint32_t kGoalS[] = {24, 68, 72};
constexpr std::uint32_t kGoalD[] = {20, 176};
constexpr std::uint32_t kReferenceS[] = {24, 60, 64};
constexpr std::uint32_t kReferenceD[] = {20};

// The generators' burst curves (float keys).
constexpr CurveField kNullCurves[] = {{144, kFloatKeyBytes}};
// Quad, Particle, SimpleParticle and Model share this one curve field; its key count is read 4
// bytes before it, at 160.
constexpr CurveField kQuadLikeCurves[] = {{164, kFloatKeyBytes}};
constexpr CurveField kStripeCurves[] = {{160, kFloatKeyBytes}};

// Minimum sizes: past the last offset field of the kind and every field read of it.
const std::array<KindLayout, 15> kLayouts = {{
    {kNull, kNullS, kNullD, kNullCurves, 0, 652},
    {kQuad, kQuadS, kQuadD, kQuadLikeCurves, 84, 1160, 836, 860},
    {kParticle, kParticleS, kParticleD, kQuadLikeCurves, 84, 844, 700, 724},
    {kSimpleParticle, kSimpleS, kSimpleD, kQuadLikeCurves, 84, 516},
    {kMassParticle, kMassS, kMassD, {}, 80, 480},
    {kModel, kModelS, kModelD, kQuadLikeCurves, 84, 756},
    {kStripe, kStripeS, kStripeD, kStripeCurves, 80, 888, 740, 764},
    {kGravity, kNameOnly, kGravityD, {}, 0, 104},
    {kDirectionalForce, kNameOnly, kDirectionalD, {}, 0, 188},
    {kVortex, kNameOnly, kVortexD, {}, 0, 164},
    {kAttractor, kNameOnly, kAttractorD, {}, 0, 132},
    {kDrag, kNameOnly, kDragD, {}, 0, 76},
    {kCollision, kNameOnly, kCollisionD, {}, 0, 176},
    {kGoal, kGoalS, kGoalD, {}, 0, 180},
    {kReference, kReferenceS, kReferenceD, {}, 0, 68},
}};

}  // namespace

// Linear scan over the 15 entries, each kind appearing once. A kind missing from the table, such
// as 1, 8 or 16, gives null, and each relocation routine turns that into a failure.
const KindLayout* FindKindLayout(std::int32_t kind)
{
    for (const KindLayout& layout : kLayouts) {
        if (layout.kind == kind) {
            return &layout;
        }
    }
    return nullptr;
}

// Recomputed on every call from the constant table. With the minima as they stand, the result is
// 68, from the Reference entry.
std::uint32_t SmallestRecordBytes()
{
    std::uint32_t smallest = kLayouts[0].minimumBytes;
    for (const KindLayout& layout : kLayouts) {
        smallest = std::min(smallest, layout.minimumBytes);
    }
    return smallest;
}

}  // namespace pfx::fxsln
