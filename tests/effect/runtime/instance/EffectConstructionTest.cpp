/*
 * Builds effects from generated FXB files and checks what construction derives from them:
 * per-emitter and per-instance capacities, end frames, node tables in draw order, nested
 * references, warm-up and the split of vertex space between draw records. Many cases are hostile
 * files, which must give no instance and return every allocated byte. Build keeps each written
 * image in images_ because an instance reads it for its whole life. AllocatedBytes against the
 * fixture's startBytes_ is the leak check after each Delete.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "InstanceFixture.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/GeneratorRecord.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
using Testing::InstanceFixture;

class EffectConstructionTest : public InstanceFixture {
protected:
    // The image must outlive the instance.
    Effect* Build(const Fxb::File& file)
    {
        // Stored before Create so the image stays in place and alive while the instance uses it.
        images_.push_back(std::make_unique<fxsln::Image>(Fxb::Write(file).bytes));
        fxsln::Image& image = *images_.back();
        EXPECT_TRUE(image.Relocate());
        return Effect::Create(Environment::Get(), image.Root(), image);
    }

    std::vector<std::unique_ptr<fxsln::Image>> images_;
};

Fxb::Node Interval(std::int32_t count, std::int32_t length, std::int32_t wait, std::int32_t repeat, bool endless,
                   std::int32_t life, float drawOrder = 0.0f)
{
    Fxb::Node quad = Fxb::QuadEmitter(drawOrder, life);
    // Emission mode 0, the burst form, with every burst field set from the arguments.
    quad.EmissionMode(0).BurstCount(count).BurstLength(length).BurstWait(wait).BurstRepeat(repeat).EndlessBursts(endless);
    return quad;
}

// Particle records are small enough that a pool of this size fits the instance's bytes.
Fxb::Node ParticleBursts(std::int32_t count, std::int32_t repeat)
{
    Fxb::Node particle(Fxb::kParticle);
    // Draw kind 1 and a life of 100 over single-frame bursts; count and repeat set the pool size.
    particle.DrawKind(1).Visible(true).Life(100).EmissionMode(0).BurstCount(count).BurstLength(1).BurstRepeat(repeat);
    return particle;
}

TEST_F(EffectConstructionTest, CapacitiesFollowTheGeneratorFields)
{
    Fxb::File file;
    file.root.Add(Interval(5, 10, 0, 3, false, 30, 0.0f));
    file.root.Add(Interval(5, 10, 0, 3, true, 30, 1.0f));
    file.root.Add(Interval(2, 3, 0, 1, true, 10, 2.0f));
    Fxb::Node curve = Fxb::QuadEmitter(3.0f, 10);
    curve.EmissionMode(1).BurstRepeat(1).CurveLoops(1).BurstCurve({{0, 0, 0, 2.0f, 0.0f}, {0, 0, 0, 3.0f, 1.0f}});
    file.root.Add(std::move(curve));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    const SpawnSlot& slot0 = *instance->Slot0();
    ASSERT_EQ(slot0.nodeCount, 4);
    // The first node's 5 x 3 = 15 is its whole burst total, since its three bursts of length 10
    // fit its life of 30.
    const std::int32_t expected[] = {15, 15, 7, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(slot0.nodeTable[i].emitter->primitiveCapacity, expected[i]) << i;
        EXPECT_EQ(slot0.nodeTable[i].emitter->generatorCapacity, 1) << i;
    }
    // Count scale 1.0: one slot and one generator at the root.
    EXPECT_EQ(instance->slotCapacity, 1);
    EXPECT_EQ(instance->generatorCapacity, 1);
    Effect::Delete(instance);
}

TEST_F(EffectConstructionTest, EndFrameOfIntervalEmission)
{
    // Limits for the extreme cases: the largest fields end at obj::kCountLimit, the smallest waits
    // at -obj::kCountLimit.
    constexpr std::int32_t kMax = INT32_MAX;
    constexpr std::int32_t kMin = INT32_MIN;
    const struct {
        const char* name;
        Fxb::Node node;
        std::int64_t endFrame;
    } cases[] = {
        {"bursts then life", Interval(3, 4, 2, 2, false, 10), 30},
        {"every field at its largest", [] {
             Fxb::Node quad = Interval(kMax, kMax, 0, kMax, false, kMax);
             quad.BurstWait(kMax, kMax).StartDelay(kMax, kMax).Life(kMax, kMax);
             return quad;
         }(), obj::kCountLimit},
        {"waits at their smallest", [] {
             Fxb::Node quad = Interval(kMax, kMin, 0, kMax, false, 10);
             quad.BurstWait(kMin, kMin);
             return quad;
         }(), -obj::kCountLimit},
    };
    for (const auto& c : cases) {
        Fxb::File file;
        file.root.Add(c.node);
        fxsln::Image image(Fxb::Write(file).bytes);
        ASSERT_TRUE(image.Relocate()) << c.name;
        const res::GeneratorFields g = res::ReadGenerator(image, image.Records()[1]);
        // The end frame is computed from the generator fields alone, before any instance exists.
        EXPECT_EQ(obj::GeneratorEndFrame(image, g), c.endFrame) << c.name;
        // Whatever the end frame, the file gives an instance or none, never undefined arithmetic.
        Effect* instance = Build(file);
        // Delete runs whether Build gave an instance or null.
        Effect::Delete(instance);
        EXPECT_EQ(AllocatedBytes(), startBytes_) << c.name;
    }
}

TEST_F(EffectConstructionTest, HostileCapacitiesGiveNoInstance)
{
    const struct {
        const char* name;
        Fxb::Node node;
    } cases[] = {
        // Endless bursts always divide by the period, an endless curve by its length.
        {"zero burst period without end", Interval(5, 0, 0, 3, true, 30)},
        {"zero life times last key without end", [] {
             Fxb::Node quad = Fxb::QuadEmitter(0.0f, 0);
             quad.EmissionMode(1).EndlessCurve(true).BurstCurve({{0, 0, 0, 2.0f, 0.0f}});
             return quad;
         }()},
        {"too many primitives", Interval(2000000000, 1, 0, 1000, true, 2000000000)},
        {"a negative count over a negative life", [] {
             Fxb::Node quad = Interval(INT32_MIN, 1, 0, 1, true, INT32_MIN);
             quad.Life(INT32_MIN, INT32_MIN);
             return quad;
         }()},
        {"a pool no vertex buffer could draw", ParticleBursts(62979, 2)},
        {"one primitive past the pool limit", Interval(kMaxInstancePrimitives + 1, 1, 0, 1, false, 10)},
    };
    for (const auto& c : cases) {
        Fxb::File file;
        file.root.Add(c.node);
        // Each hostile file must be refused and leave no byte allocated.
        EXPECT_EQ(Build(file), nullptr) << c.name;
        EXPECT_EQ(AllocatedBytes(), startBytes_) << c.name;
    }
}

// A capacity divides by the burst period (or the curve's length) only when the bursts do not
// all fit the life: forms that never reach the division are valid, whatever their period.
TEST_F(EffectConstructionTest, CapacitiesThatNeedNoDivisionAreValid)
{
    // A curve emitter with one key of value 2 at time 0; the table expects 2 per loop, 6 for three
    // loops and 0 for none.
    const auto curve = [](std::int32_t life, std::int32_t loops) {
        Fxb::Node quad = Fxb::QuadEmitter(0.0f, life);
        quad.EmissionMode(1).CurveLoops(loops).BurstCurve({{0, 0, 0, 2.0f, 0.0f}});
        return quad;
    };
    const struct {
        const char* name;
        Fxb::Node node;
        std::int32_t capacity;
    } cases[] = {
        {"zero burst period", Interval(5, 0, 0, 3, false, 30), 15},
        {"every generator field zero", Interval(0, 0, 0, 0, false, 0), 0},
        {"no bursts", Interval(5, 0, 0, 0, false, 0), 0},
        {"bursts of nothing", Interval(0, 0, 0, 3, false, 0), 0},
        {"zero life times last key", curve(0, 0), 0},
        {"zero life times last key, three loops", curve(0, 3), 6},
    };
    for (const auto& c : cases) {
        Fxb::File file;
        file.root.Add(c.node);
        Effect* instance = Build(file);
        ASSERT_NE(instance, nullptr) << c.name;
        // Only node 0's emitter is checked, the one node added.
        EXPECT_EQ(instance->Slot0()->nodeTable[0].emitter->primitiveCapacity, c.capacity) << c.name;
        Effect::Delete(instance);
        EXPECT_EQ(AllocatedBytes(), startBytes_) << c.name;
    }
}

// The group the Null-child example describes, every generator field 0, beside an emitter:
// it never spawns a slot and the instance is built.
TEST_F(EffectConstructionTest, AGroupWithEveryGeneratorFieldZeroIsBuilt)
{
    Fxb::File file;
    Fxb::Node idle(Fxb::kNull);
    idle.Add(Interval(1, 1, 0, 1, false, 5, 1.0f)).Add(Fxb::Node(Fxb::kGravity));
    file.root.Add(Interval(1, 1, 0, 1, false, 5, 0.0f)).Add(std::move(idle));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    // Child 1 is the group and child 0 the root's emitter; the group's slot capacity is 0 since it
    // never spawns.
    const auto* group = static_cast<const Effect*>(instance->ChildObject(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->slotCapacity, 0);
    // Both emitters still sit in slot 0's node table: the root's and the one inside the idle
    // group.
    EXPECT_EQ(instance->Slot0()->nodeCount, 2);
    Effect::Delete(instance);
}

TEST_F(EffectConstructionTest, ThePoolLimitAddsTheEmittersOfTheInstance)
{
    // Two emitters of half the limit each: their sum counts against kMaxInstancePrimitives, so one
    // more primitive in the second refuses the whole instance.
    const std::int32_t half = kMaxInstancePrimitives / 2;
    Fxb::File atLimit;
    atLimit.root.Add(Interval(half, 1, 0, 1, false, 10, 0.0f));
    atLimit.root.Add(Interval(half, 1, 0, 1, false, 10, 1.0f));
    Effect* instance = Build(atLimit);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Slot0()->nodeCount, 2);
    Effect::Delete(instance);

    Fxb::File pastLimit;
    pastLimit.root.Add(Interval(half, 1, 0, 1, false, 10, 0.0f));
    pastLimit.root.Add(Interval(half + 1, 1, 0, 1, false, 10, 1.0f));
    EXPECT_EQ(Build(pastLimit), nullptr);
    EXPECT_EQ(AllocatedBytes(), startBytes_);
}

TEST_F(EffectConstructionTest, RootsWithoutEmittersGiveNoInstance)
{
    // A root holding only modifiers, and one holding only a group with no emitter, both give no
    // instance.
    Fxb::File modifiersOnly;
    modifiersOnly.root.Add(Fxb::Node(Fxb::kGravity)).Add(Fxb::Node(Fxb::kDrag));
    EXPECT_EQ(Build(modifiersOnly), nullptr);
    EXPECT_EQ(AllocatedBytes(), startBytes_);
    Fxb::File groupsOnly;
    Fxb::Node group(Fxb::kNull);
    group.Life(10).BurstCount(1).BurstLength(1).BurstRepeat(1);
    groupsOnly.root.Add(std::move(group));
    EXPECT_EQ(Build(groupsOnly), nullptr);
    EXPECT_EQ(AllocatedBytes(), startBytes_);
}

TEST_F(EffectConstructionTest, SeventyChildrenGiveSixtyFourObjects)
{
    Fxb::File file;
    // Seventy emitters, each with its own draw order.
    for (int i = 0; i < 70; ++i) {
        file.root.Add(Interval(1, 1, 0, 1, false, 5, static_cast<float>(i)));
    }
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    // Seventy children become 64 objects and 64 nodes, and index 64 is already out of range.
    EXPECT_EQ(instance->childCount, 64);
    EXPECT_EQ(instance->Slot0()->nodeCount, 64);
    EXPECT_EQ(instance->ChildObject(64), nullptr);
    Effect::Delete(instance);
}

TEST_F(EffectConstructionTest, TheNodeTableIsInDrawOrder)
{
    Fxb::File file;
    Fxb::Node group(Fxb::kNull);
    group.Life(10).BurstCount(1).BurstLength(1).BurstRepeat(1);
    group.Add(Interval(1, 1, 0, 1, false, 5, 1.0f));
    // The root's emitter has draw order 2 and the group's emitter 1, so the group's, though added
    // later, must come first in the table.
    file.root.Add(Interval(1, 1, 0, 1, false, 5, 2.0f)).Add(std::move(group));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    const SpawnSlot& slot0 = *instance->Slot0();
    ASSERT_EQ(slot0.nodeCount, 2);
    EXPECT_EQ(slot0.nodeTable[0].drawOrder, 1.0f);
    EXPECT_EQ(slot0.nodeTable[1].drawOrder, 2.0f);
    Effect::Delete(instance);
}

TEST_F(EffectConstructionTest, ANestedEffectFindsItsBinaryByName)
{
    Fxb::File child;
    child.root.Add(Interval(2, 1, 0, 1, false, 5, 3.0f)).Add(Interval(2, 1, 0, 1, false, 5, 4.0f));
    fxsln::Image childImage(Fxb::Write(child).bytes);
    ASSERT_TRUE(childImage.Relocate());
    Testing::ImageHandle handle(childImage);

    Fxb::File parent;
    Fxb::Node reference(Fxb::kReference);
    // The reference names its binary "child"; until that name is bound it contributes no nodes.
    reference.Reference(u"child");
    parent.root.Add(Interval(1, 1, 0, 1, false, 5, 1.0f)).Add(std::move(reference));

    Effect* unbound = Build(parent);
    ASSERT_NE(unbound, nullptr);
    // Only the parent's own emitter.
    EXPECT_EQ(unbound->Slot0()->nodeCount, 1);
    Effect::Delete(unbound);

    // Binds the name to the handle, passed as its HandleBase address in an integer.
    effectNames_.Add(u"child", reinterpret_cast<std::uintptr_t>(static_cast<fxsln::HandleBase*>(&handle)));
    Effect* bound = Build(parent);
    ASSERT_NE(bound, nullptr);
    // The parent's emitter plus the child's two; the child's draw-order 4 emitter sits last and
    // reads the child's image, so handle and childImage must outlive the bound instance.
    ASSERT_EQ(bound->Slot0()->nodeCount, 3);
    EXPECT_EQ(bound->Slot0()->nodeTable[2].drawOrder, 4.0f);
    EXPECT_EQ(bound->Slot0()->nodeTable[2].emitter->image, &childImage);
    Effect::Delete(bound);
}

TEST_F(EffectConstructionTest, WarmUpPastTheEndFrameFreezes)
{
    Fxb::File file;
    // A warm-up of 30 steps past an end frame of 20 stops at frame 21 and freezes there; time
    // counts 65536 per frame, hence 21 * 65536.
    file.warmUpSteps = 30;
    file.endFrame = 20;
    file.root.Add(Interval(1, 1, 0, 1, false, 5));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->IsFrozen());
    EXPECT_EQ(instance->Slot0()->time, 21 * 65536);
    // Neither an update nor a reset moves a frozen instance.
    instance->Update(UpdateInfo());
    EXPECT_EQ(instance->Slot0()->time, 21 * 65536);
    instance->Reset();
    EXPECT_EQ(instance->Slot0()->time, 21 * 65536);
    Effect::Delete(instance);
}

TEST_F(EffectConstructionTest, AHostileWarmUpCountIsBounded)
{
    Fxb::File file;
    // 100663296 steps is bounded by Effect::kMaxWarmUpSteps, so construction stays bounded too.
    file.warmUpSteps = 100663296;
    file.root.Add(Interval(1, 1, 0, 1, false, 5));
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Slot0()->time, Effect::kMaxWarmUpSteps * 65536);
    Effect::Delete(instance);
}

// A build or reset called off during its warm-up stops at the next step: the build gives no
// instance and every byte back, the reset answers false and a later reset completes.
TEST_F(EffectConstructionTest, AWarmUpCalledOffStopsAtItsNextStep)
{
    Fxb::File file;
    file.warmUpSteps = 30;
    file.root.Add(Interval(1, 1, 0, 1, true, 5));
    // calledOff is set from the start, so a build stops at its first warm-up step; goingOn never
    // is.
    const std::atomic<bool> calledOff{true};
    const std::atomic<bool> goingOn{false};
    images_.push_back(std::make_unique<fxsln::Image>(Fxb::Write(file).bytes));
    fxsln::Image& image = *images_.back();
    ASSERT_TRUE(image.Relocate());
    EXPECT_EQ(Effect::Create(Environment::Get(), image.Root(), image, &calledOff), nullptr);
    EXPECT_EQ(AllocatedBytes(), startBytes_);

    Effect* instance = Effect::Create(Environment::Get(), image.Root(), image, &goingOn);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Slot0()->time, 30 * 65536);
    // Reset answers false and leaves time at 0: the reset ran but no warm-up step did.
    EXPECT_FALSE(instance->Reset(&calledOff));
    EXPECT_EQ(instance->Slot0()->time, 0) << "no warm-up step ran";
    // A later reset that is not called off runs all 30 steps.
    EXPECT_TRUE(instance->Reset(&goingOn));
    EXPECT_EQ(instance->Slot0()->time, 30 * 65536);
    Effect::Delete(instance);
}

TEST_F(EffectConstructionTest, AFailedAllocationAnywhereGivesTheBytesBack)
{
    Fxb::File file = Fxb::OneQuad();
    file.sortByDepth = true;
    file.root.Add(Interval(3, 1, 0, 2, false, 5, 2.0f));
    // refuseAfter lets that many allocations through and then refuses. Sweeping 0 to 39 moves the
    // first refusal through construction, and -1 turns refusal off again before Delete.
    for (int allowed = 0; allowed < 40; ++allowed) {
        allocator_.refuseAfter = allowed;
        Effect* instance = Build(file);
        allocator_.refuseAfter = -1;
        Effect::Delete(instance);
        EXPECT_EQ(AllocatedBytes(), startBytes_) << "refusing after " << allowed;
    }
}

TEST_F(EffectConstructionTest, DrawRecordsTakeConsecutiveVertexSpace)
{
    Fxb::File file;
    Fxb::Node quad = Interval(2, 1, 0, 1, false, 5, 0.0f);
    quad.Word(836, 5);  // stride 60
    Fxb::Node stripe(Fxb::kStripe);
    stripe.DrawKind(5).DrawOrder(1.0f).Life(5).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1);
    stripe.Word(740, 1);  // stride 32
    Fxb::Node particle(Fxb::kParticle);
    particle.DrawKind(1).DrawOrder(2.0f).Life(5).EmissionMode(0).BurstCount(1).BurstLength(1).BurstRepeat(1);
    file.root.Add(std::move(quad)).Add(std::move(stripe)).Add(std::move(particle));  // particle: stride 24
    Effect* instance = Build(file);
    ASSERT_NE(instance, nullptr);
    SpawnSlot& slot0 = *instance->Slot0();
    NodeDrawTable& table = slot0.drawTable;
    ASSERT_EQ(table.rowCount, 4);
    EXPECT_EQ(table.rows[0].records[0].stateBlock[2], 60u);
    EXPECT_EQ(table.rows[0].records[1].stateBlock[3], 32u);
    EXPECT_EQ(table.rows[0].records[2].stateBlock[2], 24u);
    // Capacities reach Begin: 2 quads x 60 x 6, (1 + 1) stripe points x 32 x 2, 1 particle x 24 x 6.
    ASSERT_EQ(vertices_.begun.size(), 4u);
    // 2 * 60 * 6 = 720, 2 * 32 * 2 = 128 and 24 * 6 = 144 sum to 992 bytes asked of Begin for the
    // whole instance.
    EXPECT_EQ(vertices_.begun[0], 2 * 60 * 6 + 2 * 32 * 2 + 24 * 6);

    // Counts for this write are 2 quads and 1 particle, none for the stripe; the rows read below
    // follow writeIndex.
    slot0.counterA[0] = 2;
    slot0.counterA[2] = 1;
    vertices_.writeIndex = 1;
    instance->WriteVertices(nullptr);
    const NodeDrawRecord* records = table.rows[1].records;
    EXPECT_EQ(records[0].firstVertex, vertices_.buffer.data());
    // The particle starts after the quads' 2 * 60 * 6 = 720 bytes.
    EXPECT_EQ(static_cast<std::uint8_t*>(records[2].firstVertex), static_cast<std::uint8_t*>(records[0].firstVertex) + 720);
    EXPECT_EQ(records[1].firstVertex, records[2].firstVertex);  // the stripe wrote nothing

    // A refused reservation leaves row 2's first vertex null.
    vertices_.refuse = true;
    vertices_.writeIndex = 2;
    instance->WriteVertices(nullptr);
    EXPECT_EQ(table.rows[2].records[0].firstVertex, nullptr);
    Effect::Delete(instance);
    // Only row 1 allocated: only it is reported.
    EXPECT_EQ(vertices_.finished, (std::vector<std::int32_t>{720 + 144}));
}

}  // namespace
}  // namespace pfx
