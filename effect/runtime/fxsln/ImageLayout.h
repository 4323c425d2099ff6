#pragma once

// The .fxb container as the runtime reads it: header fields, the record head, node kinds and,
// per kind, the string-area (S) and data-area (D) offset fields, the curve fields and the
// smallest record that holds every field the runtime reads. The emitter issues extend the
// minimum sizes and the curve table as they read more fields.

#include <cstdint>
#include <span>

namespace pfx::fxsln {

inline constexpr std::uint32_t kHeaderBytes = 128;
inline constexpr std::uint32_t kRootRecordOffset = 128;

namespace header {
inline constexpr std::uint32_t kFlags = 9;  // byte; bit 0 = relocated
inline constexpr std::uint32_t kTextureCount = 16;
inline constexpr std::uint32_t kTextureNames = 24;
inline constexpr std::uint32_t kModelCount = 32;
inline constexpr std::uint32_t kModelNames = 40;
inline constexpr std::uint32_t kModelTextureCount = 48;
inline constexpr std::uint32_t kModelTextureNames = 56;
inline constexpr std::uint32_t kEffectCount = 64;
inline constexpr std::uint32_t kEffectNames = 72;
inline constexpr std::uint32_t kParameters = 96;
inline constexpr std::uint32_t kWarmUpSteps = 100;
inline constexpr std::uint32_t kSortFlag = 108;
inline constexpr std::uint32_t kStraightAlpha = 112;
inline constexpr std::uint32_t kEndFrame = 116;
inline constexpr std::uint32_t kStringArea = 120;
inline constexpr std::uint32_t kDataArea = 124;
}  // namespace header

namespace head {
inline constexpr std::uint32_t kKind = 0;
inline constexpr std::uint32_t kSize = 4;
inline constexpr std::uint32_t kChildRecords = 8;  // drives the relocation walk
inline constexpr std::uint32_t kFlags = 12;
inline constexpr std::uint32_t kChildren = 16;  // drives instancing (first 64)
inline constexpr std::uint32_t kChildTable = 20;
inline constexpr std::uint32_t kName = 24;
}  // namespace head

// Every emitter (kinds 2-7).
inline constexpr std::uint32_t kDrawKindField = 56;
inline constexpr std::uint32_t kDrawOrderField = 76;

enum NodeType : std::int32_t {
    kNull = 0,
    kQuad = 2,
    kParticle = 3,
    kSimpleParticle = 4,
    kMassParticle = 5,
    kModel = 6,
    kStripe = 7,
    kGravity = 9,
    kDirectionalForce = 10,
    kVortex = 11,
    kAttractor = 12,
    kDrag = 13,
    kCollision = 14,
    kGoal = 15,
    kReference = 17,
};

inline bool IsEmitter(std::int32_t kind) { return kind >= kQuad && kind <= kStripe; }
inline bool IsModifier(std::int32_t kind) { return kind >= kGravity && kind <= kGoal; }

// A curve record: key count at `field` - 4, data-area offset of the keys at `field`.
struct CurveField {
    std::uint32_t field;
    std::uint32_t keyBytes;
};

inline constexpr std::uint32_t kFloatKeyBytes = 20;
inline constexpr std::uint32_t kVectorKeyBytes = 56;
inline constexpr std::uint32_t kParameterBytes = 12;

struct KindLayout {
    std::int32_t kind;
    std::span<const std::uint32_t> stringFields;
    std::span<const std::uint32_t> dataFields;
    std::span<const CurveField> curveFields;
    // Inline parameter table (count, then data-area offset of the entries); 0 = none.
    std::uint32_t parameterTable;
    std::uint32_t minimumBytes;
    // Texture-layer mode and the layers after it (Quad, Particle, Stripe); 0 = none.
    std::uint32_t layerMode = 0;
    std::uint32_t layers = 0;
};

// Null for a kind that does not exist.
const KindLayout* FindKindLayout(std::int32_t kind);
// The smallest minimum of all kinds: bounds how many records a span of bytes can hold.
std::uint32_t SmallestRecordBytes();

}  // namespace pfx::fxsln
