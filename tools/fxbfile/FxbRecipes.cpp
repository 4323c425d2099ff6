#include "tools/fxbfile/FxbRecipes.h"

#include <cstdint>

namespace Fixture::Fxb {
namespace {

std::vector<std::uint8_t> Bytes(const File& file) { return Write(file).bytes; }

std::vector<std::uint8_t> Patched(const File& file, const std::function<void(Written&)>& patch)
{
    return Write(file, patch).bytes;
}

File Nested()
{
    File file;
    file.effects = {u"child"};
    file.endFrame = 30;
    file.root.name = u"root";
    file.root.Add(QuadEmitter(1.0f));
    file.root.Add(NestedEffect(u"child"));
    return file;
}

File Tree()
{
    File file;
    Node second(kNull);
    second.Add(QuadEmitter(1.0f)).Add(Node(kGravity));
    file.root.Add(QuadEmitter(1.0f)).Add(std::move(second)).Add(Node(kDrag));
    return file;
}

// The hostile set: each breaks one rule of the container.
std::vector<std::uint8_t> Tiny()
{
    std::vector<std::uint8_t> bytes = Bytes(OneQuad());
    bytes.resize(100);
    return bytes;
}

std::vector<std::uint8_t> DataPastEnd()
{
    return Patched(OneQuad(), [](Written& w) { w.PutWord(124, static_cast<std::int32_t>(w.bytes.size() + 16)); });
}

std::vector<std::uint8_t> KindOf(std::int32_t kind)
{
    return Patched(OneQuad(), [kind](Written& w) { w.PutWord(w.recordOffsets[1], kind); });
}

std::vector<std::uint8_t> SizeOf(std::int32_t size)
{
    return Patched(OneQuad(), [size](Written& w) { w.PutWord(w.recordOffsets[1] + 4, size); });
}

std::vector<std::uint8_t> ShortChildTable()
{
    // Three children, but the child table at the very end of the data area with one slot.
    File file = Tree();
    return Patched(file, [](Written& w) {
        w.PutWord(w.recordOffsets[0] + 20, static_cast<std::int32_t>(w.bytes.size() - w.dataArea - 4));
    });
}

std::vector<std::uint8_t> ChildrenAboveRecords()
{
    return Patched(OneQuad(), [](Written& w) { w.PutWord(w.recordOffsets[0] + 16, 2); });
}

std::vector<std::uint8_t> NamePastStrings()
{
    return Patched(OneQuad(), [](Written& w) {
        w.PutWord(w.recordOffsets[0] + 24, static_cast<std::int32_t>(w.dataArea - w.stringArea + 8));
    });
}

std::vector<std::uint8_t> Unterminated()
{
    // The last string loses its terminator: the string area ends inside it.
    File file = OneQuad();
    file.root.name = u"unterminated";
    return Patched(file, [](Written& w) {
        std::size_t at = w.dataArea;
        while (at > w.stringArea && w.bytes[at - 1] == 0 && w.bytes[at - 2] == 0) {
            w.bytes[at - 1] = 'x';
            w.bytes[at - 2] = 'x';
            at -= 2;
        }
    });
}

std::vector<std::uint8_t> ParametersMinusOne()
{
    File file = OneQuad();
    return Patched(file, [](Written& w) {
        const std::int32_t table = w.WordAt(96);
        w.PutWord(w.dataArea + static_cast<std::uint32_t>(table), 3);
        w.PutWord(w.dataArea + static_cast<std::uint32_t>(table) + 4, -1);
    });
}

std::vector<std::uint8_t> NegativeTextureCount()
{
    File file = OneQuad();
    file.textureCount = -1;
    return Bytes(file);
}

std::vector<std::uint8_t> MillionChildren()
{
    return Patched(OneQuad(), [](Written& w) { w.PutWord(w.recordOffsets[0] + 8, 1000000); });
}

// A Quad field the writers index tables with, out of range.
std::vector<std::uint8_t> QuadWord(std::uint32_t field, std::int32_t value)
{
    File file = OneQuad();
    file.root.children[0].Word(field, value);
    return Bytes(file);
}

std::vector<std::uint8_t> FramesPastData()
{
    return Patched(MovingQuad(), [](Written& w) {
        w.PutWord(w.recordOffsets[1] + QuadField::kTextureLayer + QuadField::kUvFrameCount, 1000);
    });
}

// The moving quad drawn in another orientation mode (and alpha family).
std::vector<std::uint8_t> OrientedQuad(std::int32_t mode, bool premultiplied)
{
    File file = MovingQuad();
    file.straightAlpha = !premultiplied;
    file.root.children[0].Word(QuadField::kOrientationMode, mode);
    return Bytes(file);
}

// Two nested groups, the inner one moving and turning, carrying the moving quad under one
// child of every modifier kind; the groups have modifiers of their own.
std::vector<std::uint8_t> GroupsAndModifiers()
{
    File file = MovingQuad();
    Node quad = std::move(file.root.children[0]);
    file.root.children.clear();
    quad.BurstCount(3).EndlessBursts(true);
    const auto modifiers = [](Node& parent) {
        parent.Add(Node(kGravity).Byte(44, 1).Float(64, 0.01f).Vector(80, 0, -1, 0));
        parent.Add(Node(kDirectionalForce).Byte(45, 1).Float(100, 0.02f).Word(112, 1).Vector(116, 1, 1, 1).Vector(144, 1, 0, 0).Float(184, 0.01f));
        parent.Add(Node(kVortex).Byte(45, 1).Vector(96, 0, 1, 0).Float(128, 0.1f).Float(140, 1.0f).Word(144, 1).Float(148, 2.0f));
        parent.Add(Node(kAttractor).Byte(45, 1).Float(68, -0.01f).Word(128, 1));
        parent.Add(Node(kDrag).Byte(44, 1).Float(64, 0.2f));
        parent.Add(Node(kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -1, 0).Vector(164, 0.5f, 0.5f, 0.5f));
        parent.Add(Node(kGoal).Byte(45, 1).Word(64, 1).Float(76, 0.5f).Vector(80, 1, 1, 1).Float(144, 0.5f).Float(148, 0.9f));
    };
    modifiers(quad);
    constexpr std::int32_t d = QuadField::kGroupDelta;
    Node inner(kNull);
    inner.Life(40).EmissionMode(0).BurstCount(2).BurstLength(1).BurstRepeat(3).BurstWait(5).Seed(1, 2);
    inner.Word(72, 1).Vector(QuadField::kScale + d, 1, 1, 1).Vector(588, 1, 1, 1).Float(636, 1.0f).Float(92, 0.5f);
    inner.Word(QuadField::kPositionMode + d, 1).Vector(QuadField::kVelocity + d, 0.05f, 0, 0);
    inner.Word(QuadField::kRotationMode + d, 1).Vector(QuadField::kAngularVelocity + d, 0, 0.1f, 0);
    inner.Add(std::move(quad));
    modifiers(inner);
    Node outer(kNull);
    outer.Life(60).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1).Seed(1, 3);
    outer.Vector(QuadField::kScale + d, 1, 1, 1).Vector(588, 1, 1, 1).Float(636, 1.0f);
    outer.Add(std::move(inner));
    file.root.Add(std::move(outer));
    return Bytes(file);
}

// A group and its Quad stating fewer children than follow them: the modifiers past the stated
// count are relocated but take no part (no state block, no effect on slots or primitives).
std::vector<std::uint8_t> ModifiersPastTheStatedCount()
{
    File file = MovingQuad();
    Node quad = std::move(file.root.children[0]);
    file.root.children.clear();
    quad.Add(Node(kGravity).Byte(44, 1).Float(64, 0.01f).Vector(80, 0, -1, 0));
    quad.Add(Node(kGoal).Byte(45, 1).Word(64, 1).Float(144, 0.0f).Float(148, 0.5f).Vector(156, 4, 4, 4));
    quad.Add(Node(kDrag).Byte(44, 1).Float(64, 0.2f));
    quad.childCount = 1;
    constexpr std::int32_t d = QuadField::kGroupDelta;
    Node group(kNull);
    group.Life(40).EmissionMode(0).BurstCount(2).BurstLength(1).BurstRepeat(3).BurstWait(5).Seed(1, 2);
    group.Vector(QuadField::kScale + d, 1, 1, 1).Vector(588, 1, 1, 1).Float(636, 1.0f);
    group.Add(std::move(quad));
    group.Add(Node(kDrag).Byte(44, 1).Float(64, 0.2f));
    group.Add(Node(kGoal).Byte(45, 1).Float(144, 0.0f).Float(148, 0.5f).Vector(156, 8, 0, 0));
    group.Add(Node(kVortex).Byte(45, 1).Vector(96, 0, 1, 0).Float(128, 0.1f));
    group.childCount = 2;
    file.root.Add(std::move(group));
    return Bytes(file);
}

// The moving quad under Gravity children whose source fields hold values no mode has, among
// them ones whose combined selector would overflow or wrap round to a known mode: a file that
// relocates, whose modifiers set nothing.
std::vector<std::uint8_t> GravityUnknownSources()
{
    File file = MovingQuad();
    Node& quad = file.root.children[0];
    for (const std::int32_t source : {2, -1, 0x40000000, 846595818, INT32_MIN}) {
        quad.Add(Node(kGravity).Byte(44, 1).Float(64, 0.01f).Word(76, source).Vector(80, 0, -1, 0));
        quad.Add(Node(kGravity).Byte(44, 1).Word(60, source).Float(64, 0.01f).Vector(80, 0, -1, 0));
    }
    return Bytes(file);
}

// A Particle field the writers index tables with, out of range.
std::vector<std::uint8_t> ParticleWord(std::uint32_t field, std::int32_t value)
{
    File file = Particles(false);
    file.root.children[0].Word(field, value);
    return Bytes(file);
}

std::vector<std::uint8_t> ParticleFramesPastData()
{
    return Patched(Particles(false), [](Written& w) {
        w.PutWord(w.recordOffsets[1] + ParticleField::kTextureLayer + QuadField::kUvFrameCount, 1000);
    });
}

// The demo game's effects are drawn by its 2D camera: units are pixels, y grows downwards and
// the effect's origin is where the actor stands (the hero's feet).

// A ring of yellow quads bursting out from just above the origin in the screen's plane.
Node JumpRing()
{
    namespace Q = QuadField;
    Node ring = QuadEmitter(1.0f, 18);
    ring.name = u"ring";
    ring.BurstCount(16).BurstRepeat(1).Seed(1, 7).Inheritance(1, 1, 1);
    // Points on a circle of radius 12 (a cylinder's rim, no height) turned into the x-y plane;
    // each quad flies outward along its point's direction.
    ring.Word(Q::kShapeMode, 3).Float(Q::kShapeInnerRatio, 1.0f).Vector(Q::kShapeSize, 12, 0, 12);
    ring.Vector(Q::kShapeRotation, 1.5707964f, 0, 0).Float(Q::kShapeAngleA, 0.0f).Float(Q::kShapeAngleA + 4, 360.0f);
    ring.Byte(Q::kAlongShapeDirection, 1);
    ring.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 0, -6, 0).Vector(Q::kVelocity, 3, 3, 3);
    ring.Vector(Q::kScale, 1, 1, 1).Float(Q::kHalfSize, 4).Float(Q::kHalfSize + 4, 4);
    ring.Vector(Q::kCornerColour, 1, 1, 0, 1).Byte(Q::kSingleColour, 1).Float(Q::kAlpha, 1.0f);
    ring.Word(Q::kTextureLayer + Q::kUvMode, 4);
    return ring;
}

// Yellow sparks thrown up from the origin, falling back under their own acceleration.
Node JumpSparks()
{
    namespace Q = QuadField;
    namespace P = ParticleField;
    Node sparks(kParticle);
    sparks.name = u"sparks";
    sparks.DrawKind(1).DrawOrder(2.0f).Visible(true).Life(24, 6).EmissionMode(0).BurstCount(12).BurstLength(1);
    sparks.BurstRepeat(1).Seed(1, 11).Inheritance(1, 1, 1);
    sparks.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 0, -4, 0);
    sparks.Vector(Q::kVelocity, 0, -5, 0).Vector(Q::kVelocitySpread, 3, 2, 0).Vector(Q::kAcceleration, 0, 0.35f, 0);
    sparks.Word(Q::kScaleMode, 1).Vector(Q::kScale, 3, 3, 3);
    sparks.Word(P::kColourMode, 0).Vector(P::kColour, 1, 1, 0, 1);
    sparks.Word(P::kAlphaMode, 0).Float(P::kAlpha, 1.0f);
    sparks.Word(P::kTextureLayerMode, 0).Word(P::kTextureLayer + Q::kUvMode, 4);
    return sparks;
}

// A yellow ribbon streaming up from the origin for ten frames, as wide as the hero.
Node JumpTrail()
{
    namespace Q = QuadField;
    namespace S = StripeField;
    Node trail(kStripe);
    trail.name = u"trail";
    trail.DrawKind(5).DrawOrder(0.5f).Visible(true).Life(12).EmissionMode(0).BurstCount(1).BurstLength(1);
    trail.BurstRepeat(10).Seed(1, 13).Inheritance(1, 1, 1);
    trail.Word(Q::kPositionMode + S::kSharedDelta, 1).Vector(Q::kPosition + S::kSharedDelta, 0, -2, 0);
    trail.Vector(Q::kVelocity + S::kSharedDelta, 0, -6, 0);
    trail.Vector(Q::kScale + S::kScaleDelta, 12, 1, 1);
    trail.Vector(S::kEdgeColour, 1, 1, 0, 1).Vector(S::kEdgeColour + Q::kColourBlockBytes, 1, 1, 0, 1);
    trail.Float(S::kAlpha, 1.0f).Word(S::kTextureLayer + Q::kUvMode, 4);
    return trail;
}

// What a jump starts at the hero's feet; pure yellow at birth.
File JumpBurst()
{
    File file;
    file.straightAlpha = true;
    file.endFrame = 40;
    file.root.name = u"jump";
    file.root.Add(JumpRing());
    file.root.Add(JumpSparks());
    file.root.Add(JumpTrail());
    return file;
}

// The jump's burst without its ribbon: only its 28 particles (the ring's quads and the sparks).
File JumpParticles()
{
    File file = JumpBurst();
    file.root.children.pop_back();
    return file;
}

// Sandy dust kicked out sideways from the origin, settling as it fades; not yellow, so the
// jump's burst stays the only yellow in the scene.
Node LandingDust()
{
    namespace Q = QuadField;
    namespace S = SimpleParticleField;
    Node dust(kSimpleParticle);
    dust.name = u"dust";
    dust.DrawKind(2).DrawOrder(0.5f).Visible(true).Life(20, 4).EmissionMode(0).BurstCount(14).BurstLength(1);
    dust.BurstRepeat(1).Seed(1, 19).Inheritance(1, 1, 1);
    dust.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 0, -2, 0);
    dust.Vector(Q::kVelocity, 0, -1, 0).Vector(Q::kVelocitySpread, 3, 0.8f, 0).Vector(Q::kAcceleration, 0, 0.08f, 0);
    // A point is 2 x viewport height x size / clip z pixels wide; the game's 2D camera puts the
    // effect at clip z 0.5, so on its 720-pixel screen these are 3 to 5 pixels.
    dust.Float(S::kPointSize, 0.0014f).Float(S::kPointSizeSpread, 0.00035f);
    dust.Word(S::kColourMode, 0).Vector(S::kColour, 0.8f, 0.7f, 0.55f, 1);
    dust.Word(S::kAlphaMode, 1).Curve(S::kAlphaCurve, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}});
    return dust;
}

// A pale grey cloud of GPU particles swelling around the feet once, not looping.
Node LandingCloud()
{
    namespace M = MassField;
    Node cloud(kMassParticle);
    cloud.name = u"cloud";
    cloud.DrawKind(3).DrawOrder(0.25f).Visible(true).Seed(1, 23);
    cloud.Word(M::kLife, 24).Word(M::kMaximumCount, 24);
    cloud.Vector(M::kPosition, 0, -4, 0, 0).Vector(M::kPositionVariance, 10, 3, 0, 0);
    cloud.Vector(M::kVelocity, 0, -0.3f, 0, 0).Vector(M::kVelocityVariance, 0.6f, 0.2f, 0, 0);
    cloud.Vector(M::kColourSize, 0.85f, 0.85f, 0.9f, 0).Float(M::kSize, 6.0f).Float(M::kSize + 4, 6.0f);
    cloud.Word(M::kBlendMode, 1).Word(M::kAlphaMode, 0).Float(M::kConstantAlpha, 0.8f).Word(M::kFilter, 1);
    cloud.Word(M::kDepthMode, 1);
    // Drawn through the node's matrix, so the cloud stands where the effect is placed (mode 0
    // would draw it about the world's origin).
    cloud.Word(M::kCoordinateMode, 1);
    return cloud;
}

// What a landing starts at the hero's feet: dust, a cloud, and a shard (the model "shard", textured by
// the texture of that name beside it) flung up, turning, and falling back.
File LandingPuff()
{
    namespace Q = QuadField;
    namespace M = ModelField;
    File file;
    file.straightAlpha = true;
    file.endFrame = 40;
    file.models = {u"shard"};
    file.modelTextures = {u"shard"};
    file.root.name = u"landing";
    Node shard(kModel);
    shard.name = u"shard";
    shard.DrawKind(4).DrawOrder(1.0f).Visible(true).Life(30).EmissionMode(0).BurstCount(1).BurstLength(1);
    shard.BurstRepeat(1).Seed(1, 17).Inheritance(1, 1, 1);
    shard.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 0, -8, 0);
    shard.Vector(Q::kVelocity, 1.5f, -4, 0).Vector(Q::kAcceleration, 0, 0.3f, 0);
    shard.Word(Q::kRotationMode, 1).Vector(Q::kAngularVelocity, 0, 0, 12);
    shard.Vector(Q::kScale, 8, 8, 8).Vector(M::kColour, 1, 1, 1, 1).Float(M::kAlpha, 1.0f);
    shard.String(M::kModelName, u"shard");
    file.root.Add(std::move(shard));
    file.root.Add(LandingDust());
    file.root.Add(LandingCloud());
    return file;
}

// The points growing by a size velocity, coloured and faded by curves, under a collision
// plane they fall onto, in the premultiplied family.
std::vector<std::uint8_t> SimpleParticleCurves()
{
    namespace S = SimpleParticleField;
    File file = SimpleParticles();
    file.straightAlpha = false;
    Node& points = file.root.children[0];
    points.BurstCount(2).EndlessBursts(true).Life(30, 10);
    points.Word(S::kPointSizeMode, 1).Float(S::kPointSizeSpread, 0.005f).Float(S::kPointSizeVelocity, 0.001f);
    points.Word(S::kColourMode, 1).VectorCurve(S::kColour + 36, {VectorKey{{1, 1, 1}, {}, {1, 0.5f, 0, 1}, 0.0f},
                                                                   VectorKey{{1, 1, 1}, {}, {0, 0.5f, 1, 1}, 1.0f}});
    points.Word(S::kAlphaMode, 1).Curve(S::kAlphaCurve, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}});
    points.Vector(QuadField::kAcceleration, 0, -0.01f, 0).Vector(QuadField::kPositionSpread, 0.05f, 0.05f, 0);
    points.Add(Node(kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -0.3f, 0).Vector(164, 0.5f, 0.5f, 0.5f));
    return Bytes(file);
}

}  // namespace

File Particles(bool premultipliedAndSorted)
{
    File file;
    file.straightAlpha = !premultipliedAndSorted;
    file.sortByDepth = premultipliedAndSorted;
    file.textures = {u"white"};
    file.root.name = u"root";
    Node particle(kParticle);
    particle.name = u"sparks";
    particle.DrawKind(1).Visible(true).Life(40).EmissionMode(0).BurstCount(3).BurstLength(1).BurstRepeat(2).BurstWait(2);
    particle.Seed(1, 5).Inheritance(0, 1, 1);
    particle.Word(QuadField::kPositionMode, 1).Vector(QuadField::kVelocity, 0.1f, 0.05f, 0.0f);
    particle.Vector(QuadField::kVelocitySpread, 0.05f, 0.05f, 0.05f);
    particle.Word(QuadField::kRotationMode, 1).Vector(QuadField::kAngularVelocity, 0, 0, 0.1f);
    particle.Word(QuadField::kScaleMode, 1).Vector(QuadField::kScale, 0.5f, 0.5f, 0.5f);
    particle.Word(ParticleField::kColourMode, 1).Vector(ParticleField::kColour, 1, 1, 1, 1);
    particle.VectorCurve(ParticleField::kColour + 36, {VectorKey{{1, 1, 1}, {}, {1, 0.5f, 0.25f, 1}, 0.0f},
                                                       VectorKey{{1, 1, 1}, {}, {0.25f, 0.5f, 1, 1}, 1.0f}});
    particle.Word(ParticleField::kAlphaMode, 1).Float(ParticleField::kAlpha, 1.0f);
    particle.Curve(ParticleField::kAlphaCurve, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}});
    particle.Word(ParticleField::kBlendMode, premultipliedAndSorted ? 4 : 0);
    particle.Word(ParticleField::kTextureLayerMode, premultipliedAndSorted ? 5 : 1);
    particle.String(ParticleField::kTextureLayer + 4, u"white");
    particle.Word(ParticleField::kTextureLayer + QuadField::kUvMode, 3);
    particle.Word(ParticleField::kTextureLayer + QuadField::kUvInterval, 4);
    particle.UvFrames(0, true, {UvFrame{1, 0.0f, 0.0f, 0.5f, 1.0f}, UvFrame{1, 0.5f, 0.0f, 0.5f, 1.0f}});
    const std::uint32_t layer1 = ParticleField::kTextureLayer + QuadField::kTextureLayerBytes;
    particle.Word(layer1 + QuadField::kUvMode, 1).Word(layer1 + QuadField::kUvInterval, 3);
    particle.Word(layer1 + QuadField::kUvPattern, 3);
    particle.Word(52, premultipliedAndSorted ? 0 : 4);
    particle.Add(Node(kCollision).Word(64, 0).Word(68, 2).Vector(112, 0, -1, 0).Vector(164, 0.5f, 0.5f, 0.5f));
    file.root.Add(std::move(particle));
    return file;
}

File ModelQuad(std::int32_t orientationMode)
{
    namespace Q = QuadField;
    namespace M = ModelField;
    File file;
    file.straightAlpha = true;
    file.models = {u"quad"};
    file.root.name = u"root";
    Node model(kModel);
    model.name = u"shard";
    model.DrawKind(4).DrawOrder(1.0f).Visible(true).Life(10).EmissionMode(0).BurstCount(1).BurstLength(1);
    model.BurstRepeat(1).Seed(1, 2).Inheritance(0, 1, 1);
    model.Word(Q::kPositionMode, 1).Vector(Q::kPosition, 100, 60, 0);
    model.Vector(Q::kScale, 10, 10, 10).Vector(M::kColour, 1, 0.5f, 0.25f, 1).Float(M::kAlpha, 1.0f);
    model.String(M::kModelName, u"quad").Float(M::kTextureScrollSpeed, 0.125f);
    model.Word(M::kOrientationMode, orientationMode);
    if (orientationMode >= 3) {
        // Moving and turning, so the movement-aligned modes have a heading.
        model.Vector(Q::kVelocity, 2, 1, 0).Word(Q::kRotationMode, 1).Vector(Q::kAngularVelocity, 0, 0, 10);
    }
    file.root.Add(std::move(model));
    return file;
}

File StripeRibbon()
{
    namespace Q = QuadField;
    namespace S = StripeField;
    File file;
    file.straightAlpha = true;
    file.root.name = u"root";
    Node stripe(kStripe);
    stripe.name = u"ribbon";
    stripe.DrawKind(5).DrawOrder(1.0f).Visible(true).Life(30).EmissionMode(0).BurstCount(1).BurstLength(1);
    stripe.EndlessBursts(true).Seed(1, 1).Inheritance(0, 1, 1);
    stripe.Word(Q::kPositionMode + S::kSharedDelta, 1).Vector(Q::kPosition + S::kSharedDelta, 640, 300, -100);
    stripe.Vector(Q::kVelocity + S::kSharedDelta, 0, 4, 0);
    stripe.Vector(Q::kScale + S::kScaleDelta, 10, 1, 1);
    stripe.Vector(S::kEdgeColour, 1, 1, 1, 1).Vector(S::kEdgeColour + Q::kColourBlockBytes, 1, 1, 1, 1);
    stripe.Float(S::kAlpha, 1.0f).Word(S::kTextureLayer + Q::kUvMode, 4);
    file.root.Add(std::move(stripe));
    return file;
}

File SimpleParticles()
{
    namespace S = SimpleParticleField;
    File file;
    file.straightAlpha = true;
    file.textures = {u"white"};
    file.root.name = u"root";
    Node points(kSimpleParticle);
    points.name = u"points";
    points.DrawKind(2).DrawOrder(0.0f).Visible(true).Life(60).EmissionMode(0).BurstCount(1).BurstLength(1);
    points.BurstRepeat(3).Seed(1, 1).Inheritance(0, 1, 1);
    points.Word(QuadField::kPositionMode, 1).Vector(QuadField::kPosition, 0, 0, 0.5f).Vector(QuadField::kVelocity, 0.1f, 0.05f, 0);
    points.Float(S::kPointSize, 0.01f).Vector(S::kColour, 1, 1, 1, 1).Float(S::kAlpha, 1.0f);
    points.String(S::kTexture, u"white");
    file.root.Add(std::move(points));
    return file;
}

Node NestedEffect(const std::u16string& effectName)
{
    Node reference(kReference);
    reference.name = u"nested";
    // Counted, so that the grafted emitters get vertex space and draw.
    reference.Byte(44, 1);
    reference.Reference(effectName);
    return reference;
}

File GreenQuad()
{
    File file;
    file.straightAlpha = true;
    file.textures = {u"white"};
    file.root.name = u"root";
    Node quad = QuadEmitter(0.0f, 60);
    quad.name = u"green";
    quad.BurstRepeat(1).Seed(1, 1).Inheritance(0, 1, 1);
    quad.Vector(QuadField::kScale, 1, 1, 1).Float(QuadField::kHalfSize, 0.25f).Float(QuadField::kHalfSize + 4, 0.25f);
    quad.Vector(QuadField::kCornerColour, 0, 1, 0, 1).Byte(QuadField::kSingleColour, 1).Float(QuadField::kAlpha, 1.0f);
    quad.String(QuadField::kTextureLayer + 4, u"white");
    file.root.Add(std::move(quad));
    return file;
}

File MovingQuad()
{
    File file;
    file.straightAlpha = true;
    file.textures = {u"white"};
    file.root.name = u"root";
    Node quad = QuadEmitter(0.0f, 60);
    quad.name = u"mover";
    quad.BurstRepeat(1).Seed(1, 1).Inheritance(0, 1, 1);
    quad.Word(QuadField::kPositionMode, 1).Vector(QuadField::kVelocity, 0.1f, 0.0f, 0.0f);
    quad.Vector(QuadField::kScale, 1, 1, 1).Float(QuadField::kHalfSize, 0.25f).Float(QuadField::kHalfSize + 4, 0.25f);
    quad.Vector(QuadField::kCornerColour, 1, 1, 1, 1).Byte(QuadField::kSingleColour, 1).Float(QuadField::kAlpha, 1.0f);
    quad.String(QuadField::kTextureLayer + 4, u"white");
    quad.Word(QuadField::kTextureLayer + QuadField::kUvMode, 3).Word(QuadField::kTextureLayer + QuadField::kUvInterval, 4);
    quad.UvFrames(0, true, {UvFrame{1, 0.0f, 0.0f, 0.5f, 1.0f}, UvFrame{1, 0.5f, 0.0f, 0.5f, 1.0f}});
    file.root.Add(std::move(quad));
    return file;
}

Node MassParticleCloud(float x, float y, float z, float spread)
{
    namespace M = MassField;
    Node mass(kMassParticle);
    mass.name = u"cloud";
    mass.DrawKind(3).DrawOrder(1.0f).Visible(true).Seed(1, 7);
    // Every particle is born at age 5 and lives 600 frames; the system loops.
    mass.Word(M::kStartDelay, -5).Word(M::kLife, 600).Byte(M::kLoopGeneration, 1).Word(M::kMaximumCount, 256);
    mass.Vector(M::kPosition, x, y, z, 0).Vector(M::kPositionVariance, spread, spread, 0, 0);
    mass.Vector(M::kVelocityVariance, 0.001f, 0.001f, 0, 0);
    mass.Vector(M::kColourSize, 1, 1, 1, 0).Float(M::kSize, 0.25f).Float(M::kSize + 4, 0.25f);
    mass.Word(M::kBlendMode, 1).Word(M::kAlphaMode, 0).Float(M::kConstantAlpha, 1.0f).Word(M::kFilter, 1);
    mass.Word(M::kDepthMode, 1);
    return mass;
}

File MassParticles(std::int32_t generators)
{
    File file;
    file.root.name = u"root";
    Node cloud = MassParticleCloud(0.5f, 0.0f, 0.5f, 0.2f);
    if (generators <= 1) {
        file.root.Add(std::move(cloud));
        return file;
    }
    // A group spawning several slots at once: each activates a generator of the cloud.
    Node group(kNull);
    group.name = u"slots";
    group.Life(600).EmissionMode(0).BurstCount(generators).BurstLength(1).BurstRepeat(1).Seed(1, 3);
    group.Vector(QuadField::kScale + QuadField::kGroupDelta, 1, 1, 1);
    group.Add(std::move(cloud));
    file.root.Add(std::move(group));
    return file;
}

Node QuadEmitter(float drawOrder, std::int32_t life)
{
    Node quad(kQuad);
    quad.name = u"quad";
    quad.DrawKind(0).DrawOrder(drawOrder).Visible(true).Life(life).EmissionMode(0).BurstCount(1).BurstLength(1);
    return quad;
}

File LongWarmUp(std::int32_t warmUpSteps)
{
    File file;
    file.textures = {u"spark"};
    file.warmUpSteps = warmUpSteps;
    file.root.name = u"root";
    // 100 quads a step without end, each living 60 steps: every warm-up step moves thousands.
    Node quad = QuadEmitter(1.0f, 60).BurstCount(100).EndlessBursts(true).Seed(1, 5);
    quad.Vector(QuadField::kScale, 1, 1, 1).Word(QuadField::kPositionMode, 1).Vector(QuadField::kVelocity, 0.5f, 0.25f, 0);
    file.root.Add(std::move(quad));
    return file;
}

File OneQuad()
{
    File file;
    file.textures = {u"spark"};
    file.endFrame = 30;
    file.root.name = u"root";
    file.root.Life(30).BurstCount(1).BurstLength(1);
    // One burst of one quad: the effect plays until the quad's life ends.
    file.root.Add(QuadEmitter(1.0f).BurstRepeat(1));
    return file;
}

namespace {

// Relocates, but two bursts of 62,979 particles need a pool far past what an instance holds:
// no instance is built.
std::vector<std::uint8_t> ParticleFlood()
{
    File file = Particles(true);
    file.root.children[0].BurstCount(62979);
    return Bytes(file);
}

}  // namespace

const std::vector<Recipe>& Recipes()
{
    static const std::vector<Recipe> recipes = {
        {"quad", true, [] { return Bytes(OneQuad()); }},
        {"moving-quad", true, [] { return Bytes(MovingQuad()); }},
        {"quad-orientation-1", true, [] { return OrientedQuad(1, false); }},
        {"quad-orientation-2", true, [] { return OrientedQuad(2, false); }},
        {"quad-orientation-3", true, [] { return OrientedQuad(3, false); }},
        {"quad-orientation-4", true, [] { return OrientedQuad(4, false); }},
        {"quad-orientation-5", true, [] { return OrientedQuad(5, false); }},
        {"quad-orientation-0-premultiplied", true, [] { return OrientedQuad(0, true); }},
        {"quad-orientation-5-premultiplied", true, [] { return OrientedQuad(5, true); }},
        {"particles", true, [] { return Bytes(Particles(false)); }},
        {"particles-premultiplied-sorted", true, [] { return Bytes(Particles(true)); }},
        {"stripe-ribbon", true, [] { return Bytes(StripeRibbon()); }},
        {"model-quad", true, [] { return Bytes(ModelQuad(1)); }},
        {"model-moving-4", true, [] { return Bytes(ModelQuad(4)); }},
        {"simple-particles", true, [] { return Bytes(SimpleParticles()); }},
        {"simple-particle-curves", true, SimpleParticleCurves},
        {"nested", true, [] { return Bytes(Nested()); }},
        {"child", true, [] { return Bytes(GreenQuad()); }},
        {"groups-and-modifiers", true, GroupsAndModifiers},
        {"modifiers-past-stated-count", true, ModifiersPastTheStatedCount},
        {"gravity-unknown-sources", true, GravityUnknownSources},
        {"long-warm-up", true, [] { return Bytes(LongWarmUp(3000)); }},
        {"tree", true, [] { return Bytes(Tree()); }},
        {"jump-burst", true, [] { return Bytes(JumpBurst()); }},
        {"jump-particles", true, [] { return Bytes(JumpParticles()); }},
        {"landing-puff", true, [] { return Bytes(LandingPuff()); }},
        {"mass-particle", true, [] { return Bytes(MassParticles(1)); }},
        {"mass-particle-generators", true, [] { return Bytes(MassParticles(3)); }},
        {"particle-flood", false, ParticleFlood},
        {"tiny", false, Tiny},
        {"data-past-end", false, DataPastEnd},
        {"kind-8", false, [] { return KindOf(8); }},
        {"kind-16", false, [] { return KindOf(16); }},
        {"kind-18", false, [] { return KindOf(18); }},
        {"size-0", false, [] { return SizeOf(0); }},
        {"size-too-small", false, [] { return SizeOf(500); }},
        {"short-child-table", false, ShortChildTable},
        {"children-above-records", false, ChildrenAboveRecords},
        {"name-past-strings", false, NamePastStrings},
        {"unterminated-string", false, Unterminated},
        {"parameters-minus-one", false, ParametersMinusOne},
        {"negative-texture-count", false, NegativeTextureCount},
        {"million-children", false, MillionChildren},
        {"quad-layer-mode-6", false, [] { return QuadWord(QuadField::kTextureLayerMode, 6); }},
        {"quad-uv-mode-5", false, [] { return QuadWord(QuadField::kTextureLayer + QuadField::kUvMode, 5); }},
        {"quad-uv-pattern-6", false,
         [] { return QuadWord(QuadField::kTextureLayer + QuadField::kTextureLayerBytes + QuadField::kUvPattern, 6); }},
        {"quad-frames-past-data", false, FramesPastData},
        {"particle-layer-mode-6", false, [] { return ParticleWord(ParticleField::kTextureLayerMode, 6); }},
        {"particle-uv-mode-5", false,
         [] { return ParticleWord(ParticleField::kTextureLayer + QuadField::kTextureLayerBytes + QuadField::kUvMode, 5); }},
        {"particle-frames-past-data", false, ParticleFramesPastData},
        {"stripe-layer-mode-6", false,
         [] { return Patched(StripeRibbon(), [](Written& w) { w.PutWord(w.recordOffsets[1] + StripeField::kTextureLayerMode, 6); }); }},
    };
    return recipes;
}

std::vector<std::uint8_t> MakeRecipe(const std::string& name)
{
    for (const Recipe& recipe : Recipes()) {
        if (recipe.name == name) {
            return recipe.make();
        }
    }
    return {};
}

}  // namespace Fixture::Fxb
