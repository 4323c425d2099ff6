#pragma once

// The test-side writer of effect binaries (.fxb). It keeps its own field offsets, written from
// the format description, so that tests of the runtime's reader do not check the reader
// against itself. Records are written in pre-order after the 128-byte header, then the string
// area (UTF-16LE, zero-terminated), then the data area. Every offset field a kind has is -1
// unless set.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Fixture::Fxb {

enum Kind : std::int32_t {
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

// A key of a float curve: interpolation kind, two tangents, value, time.
struct FloatKey {
    std::int32_t interpolation = 0;
    float tangentIn = 0.0f;
    float tangentOut = 0.0f;
    float value = 0.0f;
    float time = 0.0f;
};

// A key of a vector curve: per component (x, y, z) an interpolation kind and two tangents,
// then the value vector and the time.
struct VectorKey {
    std::int32_t interpolation[3] = {};
    float tangents[3][2] = {};
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float time = 0.0f;
};

// Field offsets of the emitter records that share the Quad layout (Quad, Particle,
// SimpleParticle, Model) from the emission shape on; a group record holds the same fields
// 20 bytes earlier. Vectors are four floats; a curve is its key count then its keys.
namespace QuadField {
inline constexpr std::uint32_t kShapeMode = 168;
inline constexpr std::uint32_t kAlongShapeDirection = 173;
inline constexpr std::uint32_t kShapeInnerRatio = 184;
inline constexpr std::uint32_t kShapeSize = 188;
inline constexpr std::uint32_t kShapeRotation = 204;
inline constexpr std::uint32_t kShapeAngleA = 236;
inline constexpr std::uint32_t kShapeAngleB = 244;
inline constexpr std::uint32_t kPositionMode = 252;
inline constexpr std::uint32_t kPosition = 256;
inline constexpr std::uint32_t kPositionSpread = 272;
inline constexpr std::uint32_t kPositionCurve = 288;
inline constexpr std::uint32_t kVelocity = 296;
inline constexpr std::uint32_t kVelocitySpread = 312;
inline constexpr std::uint32_t kVelocityCurve = 328;
inline constexpr std::uint32_t kAcceleration = 336;
inline constexpr std::uint32_t kAccelerationSpread = 352;
inline constexpr std::uint32_t kRotationMode = 368;
inline constexpr std::uint32_t kRotation = 372;
inline constexpr std::uint32_t kRotationSpread = 388;
inline constexpr std::uint32_t kRotationCurve = 404;
inline constexpr std::uint32_t kAngularVelocity = 412;
inline constexpr std::uint32_t kAngularVelocitySpread = 428;
inline constexpr std::uint32_t kScaleMode = 484;
inline constexpr std::uint32_t kUniformScale = 488;
inline constexpr std::uint32_t kScale = 492;
inline constexpr std::uint32_t kScaleSpread = 508;
inline constexpr std::uint32_t kScaleCurve = 524;
inline constexpr std::uint32_t kScaleVelocity = 532;
inline constexpr std::uint32_t kScaleVelocitySpread = 548;
inline constexpr std::uint32_t kScaleAcceleration = 572;
inline constexpr std::uint32_t kScaleAccelerationSpread = 588;
inline constexpr std::int32_t kGroupDelta = -20;
// Quad only, from the colour block on.
inline constexpr std::uint32_t kColourMode = 604;
inline constexpr std::uint32_t kSingleColour = 608;
inline constexpr std::uint32_t kCornerColour = 612;  // four blocks of 44: centre, spread, uniform, curve
inline constexpr std::uint32_t kColourBlockBytes = 44;
inline constexpr std::uint32_t kBlendMode = 788;
inline constexpr std::uint32_t kAlphaMode = 792;
inline constexpr std::uint32_t kAlpha = 796;
inline constexpr std::uint32_t kAlphaSpread = 800;
inline constexpr std::uint32_t kAlphaCurve = 808;  // keys; the count 4 bytes before
inline constexpr std::uint32_t kTextureLayerMode = 836;
inline constexpr std::uint32_t kTextureLayer = 860;  // two blocks of 56
inline constexpr std::uint32_t kTextureLayerBytes = 56;
inline constexpr std::uint32_t kUvMode = 16;  // within a layer block
inline constexpr std::uint32_t kUvInterval = 20;
inline constexpr std::uint32_t kUvPattern = 24;
inline constexpr std::uint32_t kUvRandom = 28;
inline constexpr std::uint32_t kUvCellCount = 32;
inline constexpr std::uint32_t kUvScroll = 36;
inline constexpr std::uint32_t kUvFrameLoop = 44;
inline constexpr std::uint32_t kUvFrameCount = 48;
inline constexpr std::uint32_t kUvFrames = 52;
inline constexpr std::uint32_t kCornerMode = 972;
inline constexpr std::uint32_t kPivot = 976;
inline constexpr std::uint32_t kHalfSize = 992;
inline constexpr std::uint32_t kSizeCurve = 1008;
inline constexpr std::uint32_t kCornerRange = 1016;
inline constexpr std::uint32_t kOrientationMode = 1144;
inline constexpr std::uint32_t kOrientationSubMode = 1148;
}  // namespace QuadField

// The Particle record: the Quad's fields up to the colour block (QuadField), then one colour
// block and the appearance fields 136 bytes earlier than the Quad's. Texture layer blocks hold
// the QuadField::kUv* fields.
namespace ParticleField {
inline constexpr std::uint32_t kColourMode = 604;
inline constexpr std::uint32_t kColour = 608;  // centre, spread, uniform byte (+32), curve (+36)
inline constexpr std::uint32_t kBlendMode = 652;
inline constexpr std::uint32_t kAlphaMode = 656;
inline constexpr std::uint32_t kAlpha = 660;
inline constexpr std::uint32_t kAlphaSpread = 664;
inline constexpr std::uint32_t kAlphaCurve = 672;  // keys; the count 4 bytes before
inline constexpr std::uint32_t kTextureLayerMode = 700;
inline constexpr std::uint32_t kTextureLayer = 724;  // two blocks of 56
inline constexpr std::uint32_t kSoft = 836;
inline constexpr std::uint32_t kSoftValue = 840;
}  // namespace ParticleField

// Field offsets of the Stripe record: the shared fields four bytes before the Quad's, the
// scale block (no uniform byte) eight before, then the Stripe's own colours and layers.
namespace StripeField {
inline constexpr std::int32_t kSharedDelta = -4;
inline constexpr std::int32_t kScaleDelta = -8;
inline constexpr std::uint32_t kAlphaRule = 100;
inline constexpr std::uint32_t kAlphaFactor = 104;
inline constexpr std::uint32_t kColorFactor = 108;
inline constexpr std::uint32_t kColourMode = 596;
inline constexpr std::uint32_t kSameEdgeColours = 600;
inline constexpr std::uint32_t kColourPerStripe = 601;
inline constexpr std::uint32_t kEdgeColour = 604;  // two blocks of 44: centre, spread, uniform, curve
inline constexpr std::uint32_t kBlendMode = 692;
inline constexpr std::uint32_t kAlphaMode = 696;
inline constexpr std::uint32_t kAlpha = 700;
inline constexpr std::uint32_t kAlphaSpread = 704;
inline constexpr std::uint32_t kAlphaCurve = 712;  // keys; the count 4 bytes before
inline constexpr std::uint32_t kTextureLayerMode = 740;
inline constexpr std::uint32_t kTextureLayer = 764;  // two blocks of 56, laid out as the Quad's
inline constexpr std::uint32_t kWidthFactor = 876;
inline constexpr std::uint32_t kStripeMode = 880;
inline constexpr std::uint32_t kStripeSubMode = 884;
}  // namespace StripeField

// Field offsets of the Model record: the Quad's up to the colour block, then one colour block
// and the alpha fields at the Particle's offsets, then the model's own fields.
namespace ModelField {
inline constexpr std::uint32_t kColourMode = 604;
inline constexpr std::uint32_t kColour = 608;  // one block of 44
inline constexpr std::uint32_t kBlendMode = 652;
inline constexpr std::uint32_t kAlphaMode = 656;
inline constexpr std::uint32_t kAlpha = 660;
inline constexpr std::uint32_t kAlphaSpread = 664;
inline constexpr std::uint32_t kAlphaCurve = 672;  // keys; the count 4 bytes before
inline constexpr std::uint32_t kModelName = 728;
inline constexpr std::uint32_t kTextureScrollSpeed = 732;  // u, v
inline constexpr std::uint32_t kAddressMode = 740;
inline constexpr std::uint32_t kTextureFilter = 744;
inline constexpr std::uint32_t kOrientationMode = 748;
inline constexpr std::uint32_t kOrientationSubMode = 752;
}  // namespace ModelField

// SimpleParticle fields after the shared translation block (the shape and translation fields
// are QuadField's). Curves: key count at the field, keys at field + 4.
namespace SimpleParticleField {
inline constexpr std::uint32_t kPointSizeMode = 368;
inline constexpr std::uint32_t kPointSize = 372;
inline constexpr std::uint32_t kPointSizeSpread = 376;
inline constexpr std::uint32_t kPointSizeCurve = 384;  // keys; the count 4 bytes before
inline constexpr std::uint32_t kPointSizeVelocity = 388;
inline constexpr std::uint32_t kPointSizeVelocitySpread = 392;
inline constexpr std::uint32_t kPointSizeVelocityCurve = 400;
inline constexpr std::uint32_t kPointSizeAcceleration = 404;
inline constexpr std::uint32_t kPointSizeAccelerationSpread = 408;
inline constexpr std::uint32_t kColourMode = 412;
inline constexpr std::uint32_t kColour = 416;  // centre, spread, uniform byte at +32, curve at +36
inline constexpr std::uint32_t kBlendMode = 460;
inline constexpr std::uint32_t kAlphaMode = 464;
inline constexpr std::uint32_t kAlpha = 468;
inline constexpr std::uint32_t kAlphaSpread = 472;
inline constexpr std::uint32_t kAlphaCurve = 480;
inline constexpr std::uint32_t kTexture = 512;  // string
}  // namespace SimpleParticleField

// Field offsets of the MassParticle record (vectors are four floats; S a string, D data).
namespace MassField {
inline constexpr std::uint32_t kStartDelay = 60;  // and its spread at 64
inline constexpr std::uint32_t kLife = 68;  // and its spread at 72
inline constexpr std::uint32_t kSlotAlphaMode = 92;
inline constexpr std::uint32_t kSlotAlphaFactor = 96;
inline constexpr std::uint32_t kSlotColourFactor = 100;
inline constexpr std::uint32_t kMaximumCount = 112;
inline constexpr std::uint32_t kEmissionDuration = 116;
inline constexpr std::uint32_t kLoopGeneration = 120;  // byte
inline constexpr std::uint32_t kEmissionShape = 124;
inline constexpr std::uint32_t kVelocityFromNoise = 128;  // byte
inline constexpr std::uint32_t kModelName = 132;  // S
inline constexpr std::uint32_t kInnerFraction = 140;
inline constexpr std::uint32_t kRadius = 144;  // x, y, z
inline constexpr std::uint32_t kModelScale = 156;
inline constexpr std::uint32_t kCoordinateMode = 160;
inline constexpr std::uint32_t kAzimuth = 176;  // pair
inline constexpr std::uint32_t kPolar = 184;  // pair
inline constexpr std::uint32_t kPosition = 192;
inline constexpr std::uint32_t kPositionVariance = 208;
inline constexpr std::uint32_t kVelocity = 224;
inline constexpr std::uint32_t kVelocityVariance = 240;
inline constexpr std::uint32_t kGravity = 256;  // x, y, z
inline constexpr std::uint32_t kDeceleration = 272;
inline constexpr std::uint32_t kColourSize = 288;
inline constexpr std::uint32_t kColourSizeVariance = 304;
inline constexpr std::uint32_t kSize = 320;  // pair
inline constexpr std::uint32_t kRandomSize = 328;  // byte
inline constexpr std::uint32_t kBlendMode = 332;
inline constexpr std::uint32_t kAlphaMode = 336;
inline constexpr std::uint32_t kConstantAlpha = 340;
inline constexpr std::uint32_t kAlphaCurve = 348;  // keys; the count 4 bytes before
inline constexpr std::uint32_t kAlphaTest = 352;  // byte; mode 356, reference 360
inline constexpr std::uint32_t kDepthWrite = 364;  // byte
inline constexpr std::uint32_t kDepthMode = 368;
inline constexpr std::uint32_t kAddressMode = 372;
inline constexpr std::uint32_t kTexture = 376;  // S
inline constexpr std::uint32_t kFilter = 384;
inline constexpr std::uint32_t kPatternMode = 388;
inline constexpr std::uint32_t kPattern = 392;
inline constexpr std::uint32_t kFramesPerCell = 396;
inline constexpr std::uint32_t kFrameLoop = 404;  // count 408, frames (D) 412
inline constexpr std::uint32_t kGoalMode = 416;
inline constexpr std::uint32_t kGoalModelName = 420;  // S
inline constexpr std::uint32_t kGoalValues = 444;  // pair
inline constexpr std::uint32_t kGoalPosition = 452;  // x, y, z
}  // namespace MassField

// A frame of a texture layer's frame table.
struct UvFrame {
    std::int32_t duration = 1;
    float u = 0.0f, v = 0.0f, width = 1.0f, height = 1.0f;
};

struct Parameter {
    std::optional<std::u16string> name;
    std::int32_t type = 0;
    std::int32_t value = 0;  // as stored, for types other than 2, 3 and 4
    std::u16string text;  // type 2
    std::vector<std::uint8_t> data;  // types 3 and 4
};

struct Node {
    explicit Node(std::int32_t kind = kNull);

    std::int32_t kind;
    // 0: the kind's usual size.
    std::uint32_t size = 0;
    std::u16string name;
    std::vector<Node> children;
    // Head fields 8 and 16 when they must not follow the children.
    std::optional<std::int32_t> childRecords;
    std::optional<std::int32_t> childCount;
    std::vector<Parameter> parameters;

    // Raw setters: a 32-bit word, a float, a byte, a string (S) or a data blob (D).
    Node& Word(std::uint32_t field, std::int32_t value);
    Node& Float(std::uint32_t field, float value);
    Node& Byte(std::uint32_t field, std::uint8_t value);
    Node& String(std::uint32_t field, const std::u16string& text);
    Node& Data(std::uint32_t field, const std::vector<std::uint8_t>& blob);
    // A curve record: key count at field - 4, keys in the data area at field.
    Node& Curve(std::uint32_t field, const std::vector<FloatKey>& keys);
    // A vector curve record at field: key count, then the keys' data offset at field + 4.
    Node& VectorCurve(std::uint32_t field, const std::vector<VectorKey>& keys);
    Node& Vector(std::uint32_t field, float x, float y, float z, float w = 1.0f);
    // A Quad, Particle or Stripe texture layer's frame table (layer 0 or 1).
    Node& UvFrames(std::int32_t layer, bool loop, const std::vector<UvFrame>& frames);
    Node& Add(Node child);

    // Named fields.
    Node& Flags(std::int32_t flags) { return Word(12, flags); }
    Node& DrawKind(std::int32_t kind) { return Word(56, kind); }
    Node& DrawOrder(float order) { return Float(76, order); }
    Node& Visible(bool visible) { return Byte(44, visible ? 1 : 0); }
    // Generator fields; their offsets differ between groups, Stripes and the other emitters.
    Node& StartDelay(std::int32_t frames, std::int32_t spread = 0);
    Node& Life(std::int32_t frames, std::int32_t spread = 0);
    Node& EmissionMode(std::int32_t mode);
    Node& BurstCount(std::int32_t count);
    Node& BurstLength(std::int32_t frames);
    Node& EndlessBursts(bool endless);
    Node& BurstRepeat(std::int32_t bursts);
    Node& BurstWait(std::int32_t frames, std::int32_t spread = 0);
    Node& EndlessCurve(bool endless);
    Node& CurveLoops(std::int32_t loops);
    Node& BurstCurve(const std::vector<FloatKey>& keys);
    // Seed mode (0 counter, 1 fixed) and fixed seed; offsets by kind.
    Node& Seed(std::int32_t mode, std::int32_t seed = 0);
    // Position, rotation and scale inheritance modes of an emitter.
    Node& Inheritance(std::int32_t position, std::int32_t rotation, std::int32_t scale);
    // Kind 17: the referenced effect's registered name (field 64).
    Node& Reference(const std::u16string& effectName);

    std::map<std::uint32_t, std::uint32_t> words;
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::map<std::uint32_t, std::u16string> strings;
    std::map<std::uint32_t, std::vector<std::uint8_t>> blobs;
    std::map<std::uint32_t, std::vector<FloatKey>> curves;
};

struct File {
    Node root{kNull};
    std::vector<std::u16string> textures;
    std::vector<std::u16string> models;
    std::vector<std::u16string> modelTextures;
    std::vector<std::u16string> effects;
    std::vector<Parameter> parameters;
    std::int32_t warmUpSteps = 0;
    bool sortByDepth = false;
    bool straightAlpha = false;
    std::int32_t endFrame = 0;
    bool relocatedFlag = false;
    // A texture count other than the list's size (hostile files).
    std::optional<std::int32_t> textureCount;
};

struct Written {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> recordOffsets;  // pre-order
    std::uint32_t stringArea = 0;
    std::uint32_t dataArea = 0;

    std::int32_t WordAt(std::uint32_t offset) const;
    void PutWord(std::uint32_t offset, std::int32_t value);
};

// The kind's usual record size (room for every field the runtime reads).
std::uint32_t RecordBytes(std::int32_t kind);
Written Write(const File& file);
// Writes, then lets patch break what it wants (malformed files).
Written Write(const File& file, const std::function<void(Written&)>& patch);

}  // namespace Fixture::Fxb
