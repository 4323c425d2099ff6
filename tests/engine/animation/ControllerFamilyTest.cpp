// The stencil, trail, trim and null controllers, aura and afterimage without drawing: counters,
// point histories, rings and the script names.

#include <gtest/gtest.h>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/Afterimage.h"
#include "engine/animation/AnimationControllerNull.h"
#include "engine/animation/AnimationControllerStencil.h"
#include "engine/animation/AnimationControllerTrail.h"
#include "engine/animation/AnimationControllerTrim.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/Aura.h"
#include "engine/render/CommandSlot.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace EngineTests {
namespace {

using Orrery::Actor2DTakeData;

// Moves by (x, y) with no z; m[3][0] holds x, which the afterimage test reads back.
D3DXMATRIX Translation(float x, float y)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

class ControllerFamilyTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        // Each test gets a fresh set, released in TearDown before the fixture's own TearDown runs.
        set_ = NewSet();
    }
    void TearDown() override
    {
        set_.reset();
        AnimationFixture::TearDown();
    }

    template <class C>
    std::shared_ptr<C> Make()
    {
        // Creates a C through Sqrat's SharedPoolAllocator on the engine's VM.
        return Sqrat::SharedPoolAllocator<C>::Make(Engine().Vm());
    }

    // A looping motion of one take whose key frames each hold one empty sprite layer (or an
    // effect layer first when effectFirst).
    void AddMotion(std::int32_t id, int keyFrames, bool effectFirst = false)
    {
        Orrery::AnimationSetData& data = set_->Data();
        Actor2DTakeData& take = data.AppendTake();
        for (int i = 0; i < keyFrames; ++i) {
            auto& k = take.keyFrames.emplace_back();
            if (effectFirst) {
                Orrery::FXLayerData* effect = Orrery::FXLayerData::Make();
                data.AddLayer(effect);
                k.layers.push_back(effect);
            }
            Orrery::SpriteLayerData* layer = Orrery::SpriteLayerData::Make();
            data.AddLayer(layer);
            k.layers.push_back(layer);
            // Each key frame lasts 100, so end times run 100, 200, ...; each layer is also added
            // to the set's layer list before StoreTake files the take under id.
            take.frameTotal += 100;
            k.endTime = take.frameTotal;
        }
        data.StoreTake(id, &take);
    }

    // Pushes value as a script object on the root table under name.
    template <class T>
    void Expose(const char* name, const std::shared_ptr<T>& value)
    {
        HSQUIRRELVM v = Engine().Vm();
        Sqrat::PushVar(v, value);
        HSQOBJECT object;
        sq_getstackobj(v, -1, &object);
        // The pushed value is read back as an object handle and stored in the root table, then
        // popped to leave the stack as it was.
        Sqrat::RootTable(v).SetValue(name, Sqrat::Object(object, v));
        sq_poptop(v);
    }

    std::shared_ptr<Orrery::AnimationSet2D> set_;
};

TEST_F(ControllerFamilyTest, TheNullControllerAcceptsEverythingAndReportsDefaults)
{
    Orrery::AnimationControllerNull null;
    EXPECT_TRUE(null.SetMotion(12345, 7));
    EXPECT_TRUE(null.SetTake(-4));
    EXPECT_TRUE(null.SetKeyFrame(99));
    for (float value : {null.GetRed(), null.GetGreen(), null.GetBlue(), null.GetAlpha()})
        EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(null.GetSpeed(), 100);
    EXPECT_EQ(null.GetFilter(), 1);
    EXPECT_EQ(null.GetFrame(), 0);
    // -1 and 24 sit just outside 0..23, so out-of-range reads are checked alongside in-range ones;
    // all must read 0.
    for (int i : {-1, 0, 1, 23, 24}) {
        EXPECT_EQ(null.GetTakeValue(i), 0);
        EXPECT_EQ(null.GetKeyFrameFlag(i), 0);
        EXPECT_EQ(null.GetKeyFrameValue(i), 0);
        EXPECT_EQ(null.GetPointX(i), 0);
        EXPECT_EQ(null.GetPointY(i), 0);
    }
    // Every update and drawing call must be harmless, and none may create collision entries.
    const D3DXMATRIX m = Translation(3, 4);
    null.SetWorldTransform(&m);
    null.Update();
    null.RebuildCollision();
    null.PrepareDraw();
    null.Draw();
    null.DrawAt(1, 2);
    null.DrawTransformed(&m);
    EXPECT_EQ(null.bodyCount + null.firstCount + null.secondCount, 0);
    EXPECT_TRUE(null.bodyEntries.empty() && null.firstEntries.empty() && null.secondEntries.empty());
}

TEST_F(ControllerFamilyTest, StencilValuesAreConsecutiveAndSkipZero)
{
    auto first = Make<Orrery::AnimationControllerStencil>();
    auto second = Make<Orrery::AnimationControllerStencil>();
    // A stencil that has not yet drawn in write mode holds 0.
    EXPECT_EQ(first->stencilValue, 0);
    first->write = second->write = true;
    first->Draw();
    second->Draw();
    // Values come from one counter shared by all stencils, so the second is one past the first,
    // and 255 is followed by 1.
    EXPECT_EQ(second->stencilValue, first->stencilValue == 255 ? 1 : first->stencilValue + 1);

    int previous = second->stencilValue;
    bool wrapped = false;
    // 300 draws pass 255 at least once, which checks both the wrap to 1 and that 0 is skipped.
    for (int i = 0; i < 300; ++i) {
        first->Draw();
        const int value = first->stencilValue;
        ASSERT_NE(value, 0);
        ASSERT_EQ(value, previous == 255 ? 1 : previous + 1) << "draw " << i;
        wrapped = wrapped || previous == 255;
        previous = value;
    }
    EXPECT_TRUE(wrapped);

    // A test-mode draw leaves the counter and its own value alone.
    const std::uint8_t next = Orrery::AnimationControllerStencil::NextStencilValue();
    second->write = false;
    second->target = first;
    second->Draw();
    // Equal values around a test-mode draw mean that neither that draw nor reading
    // NextStencilValue advanced the counter.
    EXPECT_EQ(Orrery::AnimationControllerStencil::NextStencilValue(), next);
}

TEST_F(ControllerFamilyTest, SettingStencilToAnythingButAControllerClearsTheTarget)
{
    Run("t <- orrery.AnimationControllerStencil(); s <- orrery.AnimationControllerStencil();"
        "c <- orrery.AnimationController2D(); tr <- orrery.AnimationControllerTrail();");
    Sqrat::Object value = Engine().Evaluate("s");
    value.Push(Engine().Vm());
    auto stencil = Sqrat::GetSharedInstance<Orrery::AnimationControllerStencil>(Engine().Vm(), -1);
    sq_poptop(Engine().Vm());
    ASSERT_NE(stencil, nullptr);
    // Any controller class can be the target, even a plain AnimationController2D or a trail;
    // reading stencil back gives null, and a number clears the target.
    for (const char* target : {"t", "c", "tr"}) {
        Run(std::string("s.stencil = ") + target + ";");
        EXPECT_FALSE(stencil->target.expired()) << target;
        EXPECT_EQ(Engine().Evaluate("s.stencil").GetType(), OT_NULL);
        Run("s.stencil = 5;");
        EXPECT_TRUE(stencil->target.expired()) << target;
    }
    // A table also clears the target; is_write starts false and sets write.
    Run("s.stencil = t; s.stencil = {}; w <- s.is_write; s.is_write = true;");
    EXPECT_TRUE(stencil->target.expired());
    EXPECT_FALSE(Engine().Evaluate("w").Cast<bool>());
    EXPECT_TRUE(stencil->write);
    // Dropping the target's last reference ends the weak one.
    Run("s.stencil = t; t = null;");
    EXPECT_TRUE(stencil->target.expired());
}

TEST_F(ControllerFamilyTest, TheTrailGrowsOnlyForLongerLengthsAndMovedMatrices)
{
    AddMotion(1, 2);
    auto trail = Make<Orrery::AnimationControllerTrail>();
    trail->Init(set_);
    // Each of the two key frames has one empty sprite layer, so SetMotion finds a layer.
    ASSERT_TRUE(trail->SetMotion(1, 0));
    ASSERT_NE(trail->layer, nullptr);

    trail->length = 8;
    trail->width = 6;
    D3DXMATRIX m = Translation(1, 2);
    trail->SetWorldTransform(&m);
    // The first transform after setting length 8 reserves 8 points and halves width 6 into 3.
    EXPECT_EQ(trail->trail.points.capacity(), 8u);
    EXPECT_EQ(trail->trail.length, 8u);
    EXPECT_EQ(trail->trail.halfWidth, 3.0f);
    trail->SetWorldTransform(&m);
    EXPECT_EQ(trail->trail.points.size(), 1u);  // the same matrix twice: one point
    // Ten moved matrices into a length of 8 keep 8 points, with x 9, the newest, at the front.
    for (int i = 0; i < 10; ++i) {
        m = Translation(static_cast<float>(i), 5);
        trail->SetWorldTransform(&m);
    }
    EXPECT_EQ(trail->trail.points.size(), 8u);
    EXPECT_EQ(trail->trail.points.front().x, 9.0f);

    trail->length = 16;
    trail->SetWorldTransform(&m);
    EXPECT_EQ(trail->trail.points.capacity(), 16u);
    EXPECT_EQ(trail->trail.length, 16u);
    EXPECT_EQ(trail->trail.points.size(), 8u);  // the unmoved matrix adds nothing

    // Lowering length to 4 leaves capacity at 16 and drops no points: one moved matrix makes 9,
    // above the new length.
    trail->length = 4;
    m = Translation(100, 5);
    trail->SetWorldTransform(&m);
    EXPECT_EQ(trail->trail.points.capacity(), 16u);
    EXPECT_EQ(trail->trail.length, 4u);
    EXPECT_EQ(trail->trail.points.size(), 9u);

    // The points stay across key frames and motions; a trail has no collision entries.
    ASSERT_TRUE(trail->SetKeyFrame(1));
    EXPECT_EQ(trail->trail.points.size(), 9u);
    trail->RebuildCollision();
    EXPECT_EQ(trail->bodyCount + trail->firstCount + trail->secondCount, 0);
}

TEST_F(ControllerFamilyTest, TrailAndTrimKeepOnlyAFirstSpriteLayer)
{
    // Motion 1 has a sprite layer only; motion 2 puts an effect layer before the sprite layer in
    // its key frame.
    AddMotion(1, 1);
    AddMotion(2, 1, true);
    auto trail = Make<Orrery::AnimationControllerTrail>();
    auto trim = Make<Orrery::AnimationControllerTrim>();
    for (Orrery::AnimationController2D* c : {static_cast<Orrery::AnimationController2D*>(trail.get()),
                                             static_cast<Orrery::AnimationController2D*>(trim.get())}) {
        c->Init(set_);
        EXPECT_TRUE(c->SetMotion(1, 0));
    }
    EXPECT_NE(trail->layer, nullptr);
    EXPECT_NE(trim->layer, nullptr);
    EXPECT_TRUE(trim->sprite.Effect() != nullptr);
    // An effect layer first: the key frame is selected, but nothing to show.
    EXPECT_TRUE(trail->SetMotion(2, 0));  // SetTake reports the selection; SetKeyFrame refuses
    EXPECT_FALSE(trail->SetKeyFrame(0));
    EXPECT_EQ(trail->layer, nullptr);
    // keyFrame stays 0 and GetCurrentKeyFrame still returns that frame; only layer is cleared.
    EXPECT_EQ(trail->keyFrame, 0);
    EXPECT_NE(trail->GetCurrentKeyFrame(), nullptr);
    // Motion 1 has a single key frame, so key frame 5 is refused.
    EXPECT_FALSE(trim->SetKeyFrame(5));
    // Another set drops the layer pointer.
    ASSERT_TRUE(trim->SetMotion(1, 0));
    auto other = NewSet();
    // Init with a different set clears layer even after a successful SetMotion.
    trim->Init(other);
    EXPECT_EQ(trim->layer, nullptr);
}

TEST_F(ControllerFamilyTest, AnAuraDriftsThroughItsCopyPositions)
{
    AddMotion(1, 1);
    auto controller = Make<Orrery::AnimationController2D>();
    controller->Init(set_);
    auto aura = Make<Orrery::Aura>();
    aura->Init(controller, 4, 4, 1);
    EXPECT_EQ(aura->set, set_);
    std::vector<int> indices;
    for (int i = 0; i < 5; ++i) {
        aura->Update();
        indices.push_back(aura->firstCopy);
    }
    // With four copies and speed 1, firstCopy steps down one per update and wraps from 0 back to
    // 3.
    EXPECT_EQ(indices, (std::vector<int>{3, 2, 1, 0, 3}));
    aura->speed = -1;
    aura->Update();
    // Speed -1 moves it the other way, wrapping from 3 up to 0.
    EXPECT_EQ(aura->firstCopy, 0);

    aura->Init(controller, 4, 0, 1);
    // A step of 0 or below becomes 1.
    EXPECT_EQ(aura->step, 1);
    aura->Init(controller, 4, -3, 1);
    EXPECT_EQ(aura->step, 1);

    // A number or a table is no source.
    for (const char* source : {"5", "{}", "null", "orrery.AnimationSet2D()"}) {
        aura->Init(Engine().Evaluate(source), 9, 7, 2);
        // Sources that are no controller, an AnimationSet2D included, leave count, speed and
        // controller as they were: 4, 1 and the earlier controller.
        EXPECT_EQ(aura->count, 4) << source;
        EXPECT_EQ(aura->speed, 1) << source;
        EXPECT_EQ(aura->controller.lock(), controller) << source;
    }
}

TEST_F(ControllerFamilyTest, AnAfterimageKeepsTheLastRecordsAndShrinksAfterItsController)
{
    AddMotion(1, 5);
    auto controller = Make<Orrery::AnimationController2D>();
    controller->Init(set_);
    ASSERT_TRUE(controller->SetMotion(1, 0));
    auto afterimage = Make<Orrery::Afterimage>();
    afterimage->Init(controller, 3, 1);
    // Five updates at x 0..4 on key frames 0..4; the ring of three keeps the last three oldest
    // first: x 2, 3 and 4 with key frames 2..4.
    for (int i = 0; i < 5; ++i) {
        const D3DXMATRIX m = Translation(static_cast<float>(i), 0);
        controller->SetWorldTransform(&m);
        ASSERT_TRUE(controller->SetKeyFrame(i));
        afterimage->Update();
    }
    ASSERT_EQ(afterimage->Records().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(afterimage->Records()[i].world.m[3][0], static_cast<float>(i + 2));
        EXPECT_EQ(afterimage->Records()[i].keyFrame, &set_->FindTake(1)->keyFrames[i + 2]);
    }
    // A smaller ring keeps the oldest records.
    auto smaller = Make<Orrery::Afterimage>();
    smaller->Init(controller, 3, 1);
    for (int i = 0; i < 3; ++i)
        smaller->Update();
    const D3DXMATRIX moved = Translation(50, 0);
    controller->SetWorldTransform(&moved);
    // Three updates at x 4, then one at x 50; shrinking the ring to two keeps the oldest, so
    // record 1 is still at x 4.
    smaller->Update();
    smaller->Init(controller, 2, 1);
    ASSERT_EQ(smaller->Records().size(), 2u);
    EXPECT_EQ(smaller->Records()[1].world.m[3][0], 4.0f);

    // The records keep their key frames alive after the controller and the set are gone; the
    // trail shrinks by one record an update.
    controller.reset();
    set_.reset();
    // The number 7 is no source, so count stays 3.
    afterimage->Init(Engine().Evaluate("7"), 5, 5);
    EXPECT_EQ(afterimage->count, 3);
    for (std::size_t left : {2u, 1u, 0u, 0u}) {
        afterimage->Update();
        EXPECT_EQ(afterimage->Records().size(), left);
    }
}

TEST_F(ControllerFamilyTest, AfterimageGuardsItsStepAndCount)
{
    AddMotion(1, 1);
    auto controller = Make<Orrery::AnimationController2D>();
    controller->Init(set_);
    ASSERT_TRUE(controller->SetMotion(1, 0));
    auto afterimage = Make<Orrery::Afterimage>();
    // A negative step becomes 1 and a count of 0 is kept; updates then record nothing, and
    // DrawRecords with no records must not fail.
    afterimage->Init(controller, -2, 0);
    EXPECT_EQ(afterimage->step, 1);
    EXPECT_EQ(afterimage->count, 0);
    afterimage->Update();
    EXPECT_TRUE(afterimage->Records().empty());
    afterimage->DrawRecords();
}

TEST_F(ControllerFamilyTest, ScriptsMakeEveryControllerClassWithTheSharedNames)
{
    AddMotion(4, 2);
    Expose("set", set_);
    // Each controller class answers to the shared names. After SetMotion(4, 0) and one Update, the
    // test expects frame_total 200 (two key frames of 100), keyFrame 1, and an instance of
    // AnimationController2D; the script throws "names" otherwise, which fails the Run.
    Run("tr <- orrery.AnimationControllerTrail(); tm <- orrery.AnimationControllerTrim();"
        "st <- orrery.AnimationControllerStencil();"
        "foreach (c in [tr, tm, st]) { c.Init(set); c.SetMotion(4, 0); c.Update(); c.speed = 50;"
        "  if (c.frame_total != 200 || c.keyFrame != 1 || !(c instanceof orrery.AnimationController2D)) throw \"names\"; }"
        "tr.length = 12; tr.width = 3;"
        "tm.left = 1.5; tm.top = 2; tm.width = 16; tm.height = 8; tm.center_x = 4; tm.center_y = 5;"
        "au <- orrery.Aura(); au.Init(tm, 3, 1, 1); au.scale = 2.5; au.blend = 1; au.red = 0.25;"
        "af <- orrery.Afterimage(); af.Init(tr, 4, 2); af.Update(); af.alpha = 0.5;");
    EXPECT_EQ(Engine().Evaluate("tr.length").Cast<int>(), 12);
    EXPECT_EQ(Engine().Evaluate("tm.left").Cast<float>(), 1.5f);
    EXPECT_EQ(Engine().Evaluate("tm.center_y").Cast<float>(), 5.0f);
    EXPECT_EQ(Engine().Evaluate("au.scale").Cast<float>(), 2.5f);
    EXPECT_EQ(Engine().Evaluate("au.blend").Cast<int>(), 1);
    EXPECT_EQ(Engine().Evaluate("af.alpha").Cast<float>(), 0.5f);
    // Missing arguments raise the binding's wrong-number error instead of running the method.
    EXPECT_NE(Engine().Run("tr.SetMotion(4);").find("wrong number of parameters"), std::string::npos);
    EXPECT_NE(Engine().Run("au.Init(tm, 3, 1);").find("wrong number of parameters"), std::string::npos);
}

TEST_F(ControllerFamilyTest, AurasAndAfterimagesKeepEveryConnectionUntilTheyDie)
{
    auto slot = std::make_shared<Orrery::Renderer::CommandSlot>();
    auto aura = Make<Orrery::Aura>();
    auto afterimage = Make<Orrery::Afterimage>();
    // Each ConnectRenderSlot adds its own connection, even to the same slot, making four here.
    aura->ConnectRenderSlot(slot, 0);
    aura->ConnectRenderSlot(slot, 1);
    afterimage->ConnectRenderSlot(slot, 0);
    afterimage->ConnectRenderSlot(slot, 2);
    EXPECT_EQ(slot->ConnectionCount(), 4u);
    slot->Execute();
    // Dropping the last references removes all four connections; executing the empty slot
    // afterwards must not touch them.
    aura.reset();
    afterimage.reset();
    EXPECT_EQ(slot->ConnectionCount(), 0u);
    slot->Execute();
}

}  // namespace
}  // namespace EngineTests
