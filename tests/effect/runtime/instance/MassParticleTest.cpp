/*
 * Checks the mass-particle primitive at three levels: the manipulator's Initialize and Update on
 * bare records, the draw helpers that append depth-keyed entries and fill the GPU state, and whole
 * effect instances built from generated files. Update writes the index of each listed record
 * through a cursor and returns how many it wrote. A listing Update also sets the record's stepped
 * flag. The draw step reads that flag, copies it into GpuParticleState and clears it, so the GPU
 * sees a step only when an update has run since the last vertex pass. The instance tests therefore
 * always call Update before WriteVertices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "InstanceFixture.h"
#include "effect/runtime/DrawInfo.h"
#include "effect/runtime/UpdateInfo.h"
#include "effect/runtime/data/SpawnSlot.h"
#include "effect/runtime/gpu/GpuParticleState.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/Emitter.h"
#include "effect/runtime/instance/MassParticleDraw.h"
#include "effect/runtime/instance/MassParticleManipulator.h"
#include "tools/fxbfile/FxbWriter.h"

namespace pfx {
namespace {

namespace Fxb = Fixture::Fxb;
using Testing::InstancesFixture;
using Emitter = obj::emitter::Base;
using Record = prim::massparticle::Primitive;
using Manipulator = prim::massparticle::PrimitiveManipulator;

// One whole frame in the units that age and life use. Tests compare those fields with multiples of
// it and pass it as the step length of a unit-rate UpdateInfo.
constexpr std::int32_t kFrame = 65536;

// Sets only the life, in whole frames, and the loop flag. The other fields keep their defaults,
// which the zero-sum case below shows add nothing, so the record's total life is just this life.
res::MassParticle RecordOf(std::int32_t life, bool loop)
{
    res::MassParticle record;
    record.life = life;
    record.loopGeneration = loop ? 1 : 0;
    return record;
}

// Steps one record; true when it was listed.
bool Step(Record& p, const res::MassParticle& record, const UpdateInfo& info = UpdateInfo())
{
    std::int32_t index = -1;
    std::int32_t* cursor = &index;
    // The stretch is [0, 1) and the cursor points at a local index. Update advances the cursor
    // once per listed record, so its return value must equal the distance the cursor moved. Listed
    // means exactly one entry was written and that entry is 0.
    const std::int32_t listed = Manipulator::Update(&p, 0, 1, cursor, info, record);
    EXPECT_EQ(listed, cursor - &index);
    return listed == 1 && index == 0;
}

TEST(MassParticleRecordTest, LifeIsTheSumOfTheFiveIntegers)
{
    res::MassParticle record;
    record.emissionDuration = 5;
    record.startDelay = 2;
    record.startDelaySpread = 1;
    record.life = 10;
    record.lifeSpread = 2;
    record.loopGeneration = 7;
    // Record 1 is dirtied first, so the checks show that Initialize overwrites these fields rather
    // than finding them already clear.
    std::vector<Record> pool(3);
    pool[1].colour = math::Vector{0, 0, 0, 0};
    pool[1].stepped = 1;
    pool[1].age = 99;
    // Life becomes the sum 5 + 2 + 1 + 10 + 2 = 20 frames and inverseLife becomes 1/20 = 0.05.
    // loopGeneration is copied and takes no part in the sum. Age, stepped and remaining are reset.
    Manipulator::Initialize(pool.data(), 1, 2, record);
    const Record& p = pool[1];
    EXPECT_EQ(p.life, 20 * kFrame);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.remaining, 1.0f);
    EXPECT_FLOAT_EQ(p.inverseLife, 0.05f);
    EXPECT_EQ(p.loopGeneration, 7);
    EXPECT_EQ(p.stepped, 0);
    EXPECT_EQ(p.colour.x, 1.0f);
    EXPECT_EQ(p.colour.w, 1.0f);
    EXPECT_EQ(p.offset.w, 1.0f);
    EXPECT_EQ(p.factors.y, 1.0f);
    EXPECT_EQ(pool[2].life, 0) << "only [first, last) is born";

    // A sum of 0 gives an infinite inverse life and a record that is never listed.
    Record empty;
    Manipulator::Initialize(&empty, 0, 1, res::MassParticle());
    EXPECT_TRUE(std::isinf(empty.inverseLife));
    EXPECT_FALSE(Step(empty, res::MassParticle()));
}

// Loop carry, one table over a record of life 10 frames.
TEST(MassParticleRecordTest, AgeingLoopingAndTheListedFlag)
{
    struct Case {
        const char* name;
        bool loop;
        std::int32_t steps;  // whole-frame steps before the checked one
        std::int32_t checkedStep;  // frames of the checked step
        bool listed;
        std::int32_t age;  // frames after the checked step
        float remaining;
    };
    // The life is 10. Nine unit steps bring age to 9 and a tenth brings it to 10, which equals the
    // life, so the record is still listed with remaining 1 - 10 * 0.1 = 0. An eleventh step makes
    // age 11. With loop, the life is taken off once, leaving 1, and remaining resets to 1. Without
    // loop, age stays 11 and remaining is -0.1. A single 25-frame step gives 25 - 10 = 15, still
    // past the life, so the record is not listed. A 20-frame step gives 10 and is listed.
    const Case cases[] = {
        {"at age = life still listed", true, 9, 1, true, 10, 0.0f},
        {"past the life restarts with the excess", true, 10, 1, true, 1, 1.0f},
        {"without loop it ends", false, 10, 1, false, 11, -0.1f},
        {"a large step subtracts the life once", true, 0, 25, false, 15, 1.0f},
        {"a step landing on twice the life is listed", true, 0, 20, true, 10, 1.0f},
    };
    for (const Case& c : cases) {
        const res::MassParticle record = RecordOf(10, c.loop);
        Record p;
        Manipulator::Initialize(&p, 0, 1, record);
        // Each earlier step is a unit-rate whole-frame step and must list the record.
        for (int i = 0; i < c.steps; ++i) {
            EXPECT_TRUE(Step(p, record)) << c.name << " step " << i + 1;
        }
        // The rate equals the checked step's frame count, so rate and step length agree.
        const float rate = static_cast<float>(c.checkedStep);
        EXPECT_EQ(Step(p, record, UpdateInfo(rate, c.checkedStep * kFrame, 1.0f)), c.listed) << c.name;
        EXPECT_EQ(p.age, c.age * kFrame) << c.name;
        EXPECT_NEAR(p.remaining, c.remaining, 1e-5f) << c.name;
    }
}

TEST(MassParticleRecordTest, AListedRecordTakesTheStepsRateAndCountFactor)
{
    const res::MassParticle record = RecordOf(10, false);
    Record p;
    Manipulator::Initialize(&p, 0, 1, record);
    // This is a half-frame step at rate 0.5 with count factor 0.25. The listed record stores both
    // values, sets stepped, and loses half a frame's share of life: 1 - 0.1 * 0.5 = 0.95.
    ASSERT_TRUE(Step(p, record, UpdateInfo(0.5f, kFrame / 2, 0.25f)));
    EXPECT_EQ(p.stepped, 1);
    EXPECT_EQ(p.stepRate, 0.5f);
    EXPECT_EQ(p.stepCountFactor, 0.25f);
    EXPECT_FLOAT_EQ(p.remaining, 1.0f - 0.1f * 0.5f);

    // An ended record keeps what the last listing step left.
    p.stepped = 0;
    // Twenty frames take this non-looping record past its life of 10. It is not listed, so the new
    // rate 2 and factor 3 are not stored.
    ASSERT_FALSE(Step(p, record, UpdateInfo(2.0f, 20 * kFrame, 3.0f)));
    EXPECT_EQ(p.stepped, 0);
    EXPECT_EQ(p.stepRate, 0.5f);
    EXPECT_EQ(p.stepCountFactor, 0.25f);
}

// An UpdateInfo whose begin and end hooks each copy the first four pointer-sized words of the
// block they receive. The test can then compare what Update hands to the two hooks.
class HookRecorder final : public UpdateInfo {
public:
    void BeginPrimitiveUpdate(const void* pass) override { Keep(pass); }
    void EndPrimitiveUpdate(const void* pass) override { Keep(pass); }
    void Keep(const void* pass)
    {
        std::uintptr_t words[4];
        std::memcpy(words, pass, sizeof(words));
        calls.emplace_back(words, words + 4);
    }
    std::vector<std::vector<std::uintptr_t>> calls;
};

TEST(MassParticleRecordTest, TheUpdateHooksGetTheRecordTwiceAndTheStretch)
{
    std::vector<Record> pool(4);
    res::MassParticle record = RecordOf(10, false);
    const int marker = 0;
    // A local int's address goes into the record pointer only so that it can be recognised among
    // the hook words.
    record.record = reinterpret_cast<const fxsln::Image::Record*>(&marker);
    Manipulator::Initialize(pool.data(), 0, 4, record);
    std::vector<std::int32_t> listed(4);
    std::int32_t* cursor = listed.data();
    HookRecorder hooks;
    // Over the stretch [1, 3), records 1 and 2 are listed and the call returns 2. Each hook gets
    // the same four words: the record pointer twice, then the addresses of pool[1] and pool[3],
    // the start and end of the stretch.
    EXPECT_EQ(Manipulator::Update(pool.data(), 1, 3, cursor, hooks, record), 2);
    EXPECT_EQ(listed[0], 1);
    EXPECT_EQ(listed[1], 2);
    const std::vector<std::uintptr_t> expected = {reinterpret_cast<std::uintptr_t>(&marker),
                                                  reinterpret_cast<std::uintptr_t>(&marker),
                                                  reinterpret_cast<std::uintptr_t>(&pool[1]),
                                                  reinterpret_cast<std::uintptr_t>(&pool[3])};
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.calls[0], expected);
    EXPECT_EQ(hooks.calls[1], expected);
}

TEST(MassParticleDrawTest, EntriesEvery8BytesWithTheOriginsDepth)
{
    // Parent origins at z 1, 7, 3; the view's depth axis is z, the camera sits at z 5.
    math::Matrix parents[3];
    const float z[3] = {1.0f, 7.0f, 3.0f};
    std::vector<Record> pool(3);
    for (int i = 0; i < 3; ++i) {
        // Row 3 holds the origin, and only its z column reaches the depth key.
        parents[i].At(3, 2) = z[i];
        parents[i].At(3, 0) = 100.0f;  // x does not reach the key
        pool[i].parentMatrix = &parents[i];
    }
    DrawInfo pass;
    pass.cameraMatrix.At(3, 2) = 5.0f;
    pass.viewMatrix.At(3, 2) = 0.5f;  // w takes part: +0.5
    DrawEntry entries[4];
    DrawList list{0, 4, entries};
    const std::int32_t live[3] = {2, 0, 1};
    // After the pool come the live count 3, the live list, node index 6 and base vertex position
    // 40. The list has room for 4 entries.
    draw::MassParticle::AppendDrawEntries(pass, list, pool.data(), 3, live, 6, 40);
    ASSERT_EQ(list.count, 3);
    // Entries keep the live order 2, 0, 1. Record 2, at z 3, comes first with depth 3 - 5 + 0.5 =
    // -1.5. The vertex position steps by 8 from 40, and the same depth is written back into each
    // record.
    const float depths[3] = {3.0f - 5.0f + 0.5f, 1.0f - 5.0f + 0.5f, 7.0f - 5.0f + 0.5f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(entries[k].nodeIndex, 6u);
        EXPECT_EQ(entries[k].primitiveCount, 1u);
        EXPECT_EQ(entries[k].vertexPosition, 40u + 8u * static_cast<std::uint32_t>(k)) << "in list order, not sorted";
        EXPECT_FLOAT_EQ(entries[k].depth, depths[k]);
        EXPECT_FLOAT_EQ(pool[live[k]].depth, depths[k]);
    }
    // A full list takes no more entries.
    draw::MassParticle::AppendDrawEntries(pass, list, pool.data(), 3, live, 6, 40);
    EXPECT_EQ(list.count, 4);
}

TEST(MassParticleDrawTest, TheDrawEntryTakesRecordZerosTransformAndClearsTheStep)
{
    math::Matrix parent;
    parent.At(3, 1) = 4.0f;
    const math::Vector scale{2, 2, 2, 1};
    const math::Vector colour{0.5f, 0.25f, 1, 1};
    std::vector<Record> pool(3);
    pool[0].parentMatrix = &parent;
    pool[0].parentScale = &scale;
    pool[2].stepped = 1;
    GpuParticleState state;
    const std::int32_t slice[1] = {2};
    // The matrix and scale come from pool[0]. The step flag comes from the record the slice names,
    // pool[2], and is cleared there so that it is passed on once. The slot colour pointer and the
    // pool base are stored as generation. premultiplied is set only when the last argument is
    // exactly 1.
    draw::MassParticle::MakeDrawEntry(slice, pool.data(), state, &colour, 1);
    EXPECT_EQ(state.matrix.At(3, 1), 4.0f);
    EXPECT_EQ(state.parentScale.x, 2.0f);
    EXPECT_EQ(state.slotColour, &colour);
    EXPECT_EQ(state.generation, pool.data());
    EXPECT_EQ(state.stepped, 1);
    EXPECT_EQ(state.premultiplied, 1);
    EXPECT_EQ(pool[2].stepped, 0);
    // A premultiplied byte of 2 is not 1; a second entry without a step passes no step on.
    draw::MassParticle::MakeDrawEntry(slice, pool.data(), state, &colour, 2);
    EXPECT_EQ(state.premultiplied, 0);
    EXPECT_EQ(state.stepped, 0);
}

// Instances from generated files.
class MassParticleEmitterTest : public InstancesFixture {
protected:
    // A visible mass-particle node of draw kind 3, with the given life and loop flag written into
    // its raw fields.
    static Fxb::Node Mass(std::int32_t life, bool loop)
    {
        Fxb::Node mass(Fxb::kMassParticle);
        mass.DrawKind(3).Visible(true).Word(68, life).Byte(120, loop ? 1 : 0).Seed(1, 4);
        return mass;
    }
    static Emitter& EmitterAt(Effect& parent, int child) { return *static_cast<Emitter*>(parent.ChildObject(child)); }
    // The emitter's primitive storage holds mass-particle records back to back.
    static Record* PoolOf(Emitter& emitter) { return reinterpret_cast<Record*>(emitter.primitives); }
    // Returns the node's state block from the first row of slot 0's draw table, or null when the
    // table has no rows.
    static GpuParticleState* StateOf(Effect& instance, int node)
    {
        const NodeDrawTable& table = instance.Slot0()->drawTable;
        return table.rows ? GpuParticleStateOf(table.rows[0].records[node].stateBlock) : nullptr;
    }
};

TEST_F(MassParticleEmitterTest, TwoStepsWithoutAVertexPassGiveOneGpuStep)
{
    Fxb::File file;
    file.root.Add(Mass(100, true));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = EmitterAt(*instance, 0);
    GpuParticleState* state = StateOf(*instance, 0);
    ASSERT_NE(state, nullptr);
    instance->Update(UpdateInfo(1.0f, kFrame, 1.0f));  // a smaller count factor would not emit the record
    // A second step at a different rate and count factor, taken before any vertex pass.
    instance->Update(UpdateInfo(0.75f, kFrame, 0.5f));
    ASSERT_EQ(emitter.liveCount, 1);
    EXPECT_EQ(PoolOf(emitter)[0].age, 2 * kFrame);
    DrawInfo pass;
    // The vertex pass folds both updates into one GPU step. Generation points at the pool, whose
    // first record carries the second step's rate and factor, and that record's stepped flag is
    // cleared.
    instance->WriteVertices(&pass);
    EXPECT_EQ(state->stepped, 1);
    EXPECT_EQ(state->generation, PoolOf(emitter));
    EXPECT_EQ(state->generation->stepRate, 0.75f) << "the last step's rate";
    EXPECT_EQ(state->generation->stepCountFactor, 0.5f);
    EXPECT_EQ(state->slotColour, &instance->Slot0()->colour);
    EXPECT_EQ(PoolOf(emitter)[0].stepped, 0);
    state->stepped = 0;  // the draw took its step
    instance->WriteVertices(&pass);
    EXPECT_EQ(state->stepped, 0) << "no update step since the last vertex pass";
}

TEST_F(MassParticleEmitterTest, AnUnsortedImageLeavesTheDepthAlone)
{
    for (const bool sorted : {false, true}) {
        Fxb::File file;
        file.sortByDepth = sorted;
        file.root.Add(Mass(100, true));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        Emitter& emitter = EmitterAt(*instance, 0);
        // One default step emits the single record.
        instance->Update(UpdateInfo());
        ASSERT_EQ(emitter.liveCount, 1);
        // A marked depth shows whether the vertex pass rewrites it. With sorting it becomes 0 - 3
        // = -3 against the camera's z 3, and one entry is listed. Without sorting the depth stays
        // 42 and no entry is listed.
        PoolOf(emitter)[0].depth = 42.0f;
        DrawInfo pass;
        pass.cameraMatrix.At(3, 2) = 3.0f;
        instance->WriteVertices(&pass);
        EXPECT_EQ(PoolOf(emitter)[0].depth, sorted ? -3.0f : 42.0f) << sorted;
        EXPECT_EQ(emitter.drawList.count, sorted ? 1 : 0) << sorted;
    }
}

TEST_F(MassParticleEmitterTest, ARecordWithoutLoopEndsAndTheNodeFinishes)
{
    Fxb::File file;
    file.root.Add(Mass(3, false));
    Effect* instance = Create(file);
    ASSERT_NE(instance, nullptr);
    Emitter& emitter = EmitterAt(*instance, 0);
    for (int step = 1; step <= 3; ++step) {
        instance->Update(UpdateInfo());
        EXPECT_EQ(emitter.liveCount, 1) << step;
    }
    // A life of 3 without loop lists the record for three steps. The fourth step ends it, empties
    // the live count and marks the emitter finished.
    instance->Update(UpdateInfo());
    EXPECT_EQ(emitter.liveCount, 0);
    EXPECT_EQ(emitter.finished, 1);
}

// Several generators share the node's one draw record: the last one filled wins. Nothing
// crashes and the fixture's byte count shows that nothing leaks.
TEST_F(MassParticleEmitterTest, SeveralGeneratorsShareOneDrawRecord)
{
    for (const bool sorted : {false, true}) {
        Fxb::File file;
        file.sortByDepth = sorted;
        Fxb::Node group(Fxb::kNull);
        // The null group bursts three times in one burst, so after three steps the mass emitter
        // below it has three active generators and three live records.
        group.Life(100).EmissionMode(0).BurstCount(3).BurstLength(1).BurstRepeat(1).Seed(1, 9);
        group.Vector(Fxb::QuadField::kScale + Fxb::QuadField::kGroupDelta, 1, 1, 1).Vector(588, 1, 1, 1);
        group.Add(Mass(100, true));
        file.root.Add(std::move(group));
        Effect* instance = Create(file);
        ASSERT_NE(instance, nullptr);
        for (int step = 0; step < 3; ++step) {
            instance->Update(UpdateInfo());
        }
        Effect& groupObject = *static_cast<Effect*>(instance->ChildObject(0));
        Emitter& emitter = EmitterAt(groupObject, 0);
        ASSERT_EQ(emitter.activeGenerators, 3);
        ASSERT_EQ(emitter.liveCount, 3);
        GpuParticleState* state = nullptr;
        const NodeDrawTable& table = instance->Slot0()->drawTable;
        // Scans the table for the draw record of kind 3 instead of assuming the mass node's index.
        for (std::int32_t i = 0; i < table.nodeCount; ++i) {
            if (table.rows[0].records[i].drawKind == 3) {
                state = GpuParticleStateOf(table.rows[0].records[i].stateBlock);
            }
        }
        ASSERT_NE(state, nullptr);
        DrawInfo pass;
        instance->WriteVertices(&pass);
        EXPECT_EQ(state->slotColour, &emitter.generators[2].parentSlot->colour) << "the last generator wins";
        EXPECT_EQ(state->generation, PoolOf(emitter));
        EXPECT_EQ(emitter.drawList.count, sorted ? 3 : 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(PoolOf(emitter)[k].stepped, 0) << "every generator's first record passed its step on";
        }
    }
}

}  // namespace
}  // namespace pfx
