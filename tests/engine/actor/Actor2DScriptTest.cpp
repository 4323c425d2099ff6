// Actors, groups and the manager as scripts use them.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/animation/ActorCollisionData.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/animation/AnimationControllerTrail.h"
#include "engine/animation/Afterimage.h"
#include "engine/animation/AnimationControllerStencil.h"
#include "engine/animation/Aura.h"
#include "engine/render/Camera2D.h"
#include "engine/render/CommandSlot.h"
#include "tests/engine/actor/ActorFixture.h"
#include "tests/support/CaseName.h"

namespace EngineTests {
namespace {

constexpr std::int32_t kPlain = 10;    // two key frames, a 10 x 10 body
constexpr std::int32_t kPointed = 11;  // point 0 at (13, 7), values 5 and 77
constexpr std::int32_t kToucher = 20;  // first and second box 10 x 10

// SetUp adds three motions the tests refer to by number. Int, Float and Bool evaluate a script
// expression and convert the result.
class Actor2DScriptTest : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        // Boxes are listed as body, first box, second box, with inclusive corners: 0..9 covers 10
        // pixels.
        MotionBoxes plain{{{0, 0, 9, 9}}, {}, {}};
        plain.keyFrames = 2;
        AddMotion(kPlain, plain);
        // The two extra numbers place point 0 at (13, 7). values[0] and values[23] are the ones
        // the binding test reads.
        MotionBoxes pointed{{{0, 0, 9, 9}}, {}, {}, 13, 7};
        pointed.values[0] = 5;
        pointed.values[23] = 77;
        AddMotion(kPointed, pointed);
        AddMotion(kToucher, {{}, {{0, 0, 9, 9}}, {{0, 0, 9, 9}}});
    }

    int Int(const std::string& expression) { return Engine().Evaluate(expression).Cast<int>(); }
    float Float(const std::string& expression) { return Engine().Evaluate(expression).Cast<float>(); }
    bool Bool(const std::string& expression) { return Engine().Evaluate(expression).Cast<bool>(); }
};

// result is the script literal the update function returns. moves says whether that counts as
// going on.
struct UpdateResultCase {
    const char* result;
    bool moves;
};

class UpdateResultTable : public Actor2DScriptTest, public ::testing::WithParamInterface<UpdateResultCase> {};

TEST_P(UpdateResultTable, AFalseResultFreezesAnimationAndMove)
{
    // hitLeft starts at 9 so the test can see whether the update cleared it.
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); a.SetMotion(10, 0); a.vx = 2; a.hitLeft = 9;"
        "a.SetUpdateFunction(function() { return " +
        std::string(GetParam().result) + "; }); grp.Update();");
    EXPECT_EQ(Float("a.x"), GetParam().moves ? 2.0f : 0.0f);
    EXPECT_EQ(Int("a.keyFrame"), GetParam().moves ? 1 : 0);
    // Hit fields are cleared only before a move.
    EXPECT_EQ(Int("a.hitLeft"), GetParam().moves ? 0 : 9);
}

// Only null, false and 0 freeze the actor. 1, true and even the empty string let it animate and
// move.
INSTANTIATE_TEST_SUITE_P(Results, UpdateResultTable,
                         ::testing::Values(UpdateResultCase{"null", false}, UpdateResultCase{"false", false},
                                           UpdateResultCase{"0", false}, UpdateResultCase{"true", true},
                                           UpdateResultCase{"1", true}, UpdateResultCase{"\"\"", true}),
                         [](const ::testing::TestParamInfo<UpdateResultCase>& info) {
                             // CaseName turns these parts into a valid test name.
                             return ::Testing::CaseName("returns", info.param.result);
                         });

// Trace: (5, 6) plus three steps of (1, -2) gives (8, 0). The bounds add the body box, so left = 8
// + 0 and bottom = 0 + 9 + 1 = 10.
TEST_F(Actor2DScriptTest, WithoutAnUpdateFunctionAnActorAnimatesAndMovesEveryTick)
{
    Run("a <- mgr.CreateActor2D(5, 6, 1, null, null); a.SetMotion(10, 0); a.vx = 1; a.vy = -2;"
        "grp.Update(); grp.Update(); grp.Update();");
    EXPECT_EQ(Float("a.x"), 8.0f);
    EXPECT_EQ(Float("a.y"), 0.0f);
    EXPECT_EQ(Int("a.keyFrame"), 1);
    EXPECT_EQ(Float("a.left"), 8.0f);
    EXPECT_EQ(Float("a.bottom"), 10.0f);
}

// ox and oy are the pivot, sx and sy the scale, rz the roll, and direction is 1 or -1 for
// mirroring.
struct PointCase {
    float ox, oy, sx, sy, rz, direction;
    float expectX, expectY;  // relative to (x, y) = (100, 200)
};

class PointTable : public Actor2DScriptTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(PointTable, KeyFramePointsFollowPivotScaleMirrorAndRoll)
{
    const PointCase& c = GetParam();
    // NewActor puts an actor with motion 11 at (100, 200), so point 0 is (13, 7) before any field
    // changes.
    auto actor = NewActor(100, 200, kPointed);
    actor->ox = c.ox;
    actor->oy = c.oy;
    actor->sx = c.sx;
    actor->sy = c.sy;
    actor->rz = c.rz;
    actor->direction = c.direction;
    EXPECT_NEAR(actor->GetPointX(0), 100 + c.expectX, 1e-4f);
    EXPECT_NEAR(actor->GetPointY(0), 200 + c.expectY, 1e-4f);
}

// In the third case, the point relative to the pivot (3, 2) is (10, 5). Scaled by (2, 3) it
// becomes (20, 15), and adding the pivot back gives (23, 17).
INSTANTIATE_TEST_SUITE_P(
    Points, PointTable,
    ::testing::Values(PointCase{0, 0, 1, 1, 0, 1, 13, 7},
                      // px = ox + 10 mirrored: x + ox - 10
                      PointCase{3, 0, 1, 1, 0, -1, 3 - 10, 7}, PointCase{3, 2, 2, 3, 0, 1, 3 + 20, 2 + 15},
                      // a quarter turn: u = 10 goes down, v = 5 goes left
                      PointCase{3, 2, 1, 1, std::numbers::pi_v<float> / 2, 1, 3 - 5, 2 + 10},
                      PointCase{3, 2, 1, 1, std::numbers::pi_v<float> / 2, -1, 3 + 5, 2 + 10}),
    [](const ::testing::TestParamInfo<PointCase>& info) {
        // The roll is written in whole degrees, so pi / 2 appears in the name as 90 with no
        // fraction.
        const PointCase& point = info.param;
        return ::Testing::CaseName("pivot", point.ox, point.oy, "scale", point.sx, point.sy, "roll",
                                   static_cast<int>(point.rz * 180 / std::numbers::pi_v<float>), "direction",
                                   point.direction);
    });

TEST_F(Actor2DScriptTest, WritingXMovesThePointAtOnceButTheDrawingOnlyAtTheNextMove)
{
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); a.SetMotion(11, 0); a.x = 50;");
    // Reading the point uses x at once: 50 + 13 = 63.
    EXPECT_EQ(Float("a.point0_x"), 63.0f);
    auto actor = ActorOf(Engine().Evaluate("a"));
    auto* controller = dynamic_cast<Orrery::AnimationController2D*>(actor->controller.get());
    ASSERT_NE(controller, nullptr);
    // m[3][0] is the x translation of the row-major D3DX matrix, still 0 because nothing has moved
    // the actor yet.
    EXPECT_EQ(controller->GetWorldTransform()->m[3][0], 0.0f);
    Run("a.SetPriority(0);");
    // SetPriority causes a move, which copies x = 50 into the drawn transform.
    EXPECT_EQ(controller->GetWorldTransform()->m[3][0], 50.0f);
    Run("a.x = 60; a.Warp(70, 5, 3);");
    EXPECT_EQ(controller->GetWorldTransform()->m[3][0], 70.0f);
    // Warp's optional third argument goes to the z translation, m[3][2].
    EXPECT_EQ(controller->GetWorldTransform()->m[3][2], 3.0f);
    // Warp takes two or three arguments; one or four return an error text.
    EXPECT_NE(Engine().Run("a.Warp(1);").find("wrong number of parameters"), std::string::npos);
    EXPECT_NE(Engine().Run("a.Warp(1, 2, 3, 4);").find("wrong number of parameters"), std::string::npos);
}

// Each field the drawn transform is made of changes it at the next move, also after moves that
// left all of them alone: the local point (10, 0) lands where the fields say.
TEST_F(Actor2DScriptTest, TheDrawnTransformFollowsEveryFieldAtTheNextMove)
{
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); a.SetMotion(11, 0); a.Warp(100, 50);");
    auto actor = ActorOf(Engine().Evaluate("a"));
    auto* controller = dynamic_cast<Orrery::AnimationController2D*>(actor->controller.get());
    ASSERT_NE(controller, nullptr);
    struct Step {
        const char* script;
        float x, y;
    };
    // Worked step 7: pivot 5 with sx 2 puts (10, 0) at 100 + (10 - 5) * 2 + 5 = 115. Step 8 adds
    // oy 4 with sy still 3: y = 50 + (0 - 4) * 3 + 4 = 42. The rx step leaves x unchanged, while
    // ry = PI mirrors it to 90.
    const Step steps[] = {
        {"a.Warp(100, 50);", 110, 50},
        {"a.sx = 2.0; a.Warp(100, 50);", 120, 50},
        {"a.direction = -1.0; a.Warp(100, 50);", 80, 50},
        {"a.Warp(90, 50);", 70, 50},
        {"a.direction = 1.0; a.sx = 1.0; a.rz = PI / 2; a.Warp(100, 50);", 100, 60},
        {"a.rz = 0.0; a.sy = 3.0; a.Warp(100, 50);", 110, 50},
        {"a.ox = 5.0; a.sx = 2.0; a.Warp(100, 50);", 115, 50},
        {"a.oy = 4.0; a.Warp(100, 50);", 115, 42},
        {"a.ox = 0.0; a.oy = 0.0; a.sx = 1.0; a.sy = 1.0; a.rx = PI; a.Warp(100, 50);", 110, 50},
        {"a.rx = 0.0; a.ry = PI; a.Warp(100, 50);", 90, 50},
        {"a.ry = 0.0; a.Warp(100, 50);", 110, 50},
    };
    for (const Step& step : steps) {
        Run(step.script);
        const D3DXMATRIX& m = *controller->GetWorldTransform();
        // The local point's y is 0, so only the first row and the translation decide where it
        // lands.
        EXPECT_NEAR(10 * m.m[0][0] + m.m[3][0], step.x, 1e-4f) << step.script;
        EXPECT_NEAR(10 * m.m[0][1] + m.m[3][1], step.y, 1e-4f) << step.script;
    }
}

TEST_F(Actor2DScriptTest, BoundValuesAreClassPropertiesOfEveryActor)
{
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); a.SetMotion(11, 0);"
        "b <- mgr.CreateActor2D(0, 0, 1, null, null); b.SetMotion(10, 0);"
        "a.BindFrameValue(\"v23\", 23); a.BindFrameValue(\"v24\", 24); a.BindTakeValue(\"t2\", 2);"
        "a.BindFrameFlag(\"f2\", 2); a.BindFrameFlag(\"f1\", 1);");
    // a.v23 reads values[23] = 77 from motion 11. b's motion 10 sets no values, so b.v23 reads 0.
    EXPECT_EQ(Int("a.v23"), 77);
    EXPECT_EQ(Int("b.v23"), 0);
    EXPECT_EQ(Int("a.f1"), 0);
    for (const char* unbound : {"a.v24", "a.t2", "a.f2"})
        EXPECT_NE(Engine().Run(std::string("x <- ") + unbound + ";"), "") << unbound;
    // A binding belongs to the name across all actors. When b rebinds v23 to index 0, a.v23 reads
    // values[0] = 5.
    Run("b.BindFrameValue(\"v23\", 0);");
    EXPECT_EQ(Int("a.v23"), 5);
    // Bound values are read-only: writing one returns error text.
    EXPECT_NE(Engine().Run("a.v23 = 1;"), "");
}

TEST_F(Actor2DScriptTest, ScriptsCannotConstructActors)
{
    EXPECT_NE(Engine().Run("a <- orrery.Actor2D();"), "");
}

// updateType goes to grp.SetUpdateType, x is the start position, and wakes is the expected
// outcome.
struct WakeCase {
    std::int32_t updateType;
    float x;
    bool wakes;
};

class WakeTable : public Actor2DScriptTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(WakeTable, AnInactiveActorWakesWhenItTouchesTheWidenedCamera)
{
    const WakeCase& c = GetParam();
    // The on-screen callback's margin of 10 widens the camera. An inactive actor that touches the
    // widened area becomes active, gets its callback once and then moves by vx -3 in the same
    // update.
    Run("called <- 0; a <- mgr.CreateActor2D(" + std::to_string(c.x) +
        ", 0, 1, null, null); a.SetMotion(10, 0); a.Warp(a.x, 0);"
        "a.isActive = false; a.vx = -3; grp.SetUpdateType(" +
        std::to_string(c.updateType) +
        ");"
        "a.SetOnScreenCallbackFunction(function() { called++; }, 10, null); grp.Update();");
    EXPECT_EQ(Bool("a.isActive"), c.wakes);
    EXPECT_EQ(Int("called"), c.wakes ? 1 : 0);
    EXPECT_EQ(Float("a.x"), c.wakes ? c.x - 3 : c.x);
}

// Each side has a touching case and one shifted half a pixel away. At x -20 the 10-pixel body's
// right edge lies at -10. Update type 1 keeps even a touching actor asleep.
INSTANTIATE_TEST_SUITE_P(Cases, WakeTable,
                         ::testing::Values(WakeCase{0, 1010, true}, WakeCase{0, 1010.5f, false},
                                           WakeCase{0, -20, true}, WakeCase{0, -20.5f, false},
                                           WakeCase{1, 1010, false}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) {
                             return ::Testing::CaseName("type", info.param.updateType, "x", info.param.x);
                         });

// A script cannot construct an instance again: the group keeps the very camera it was given,
// whichever bound class's constructor is called on it.
TEST_F(Actor2DScriptTest, ConstructorsCalledAgainOnACameraTheGroupHoldsAreRefused)
{
    // Every class in orrery gets its constructor called on the already built camera c. Any result
    // other than that exact error text is collected in wrong.
    Run("c <- orrery.Camera2D(); c.right = 20; grp.SetCamera(c); tried <- []; wrong <- [];"
        "foreach (name, value in orrery) {"
        "  if (typeof value != \"class\") continue;"
        "  tried.append(name);"
        "  try { value.constructor.call(c); wrong.append(name + \": constructed\"); }"
        "  catch (e) { if (e != \"the instance is already constructed\") wrong.append(name + \": \" + e); }"
        "}"
        "wrongText <- wrong.len() ? wrong.reduce(@(a, b) a + \"; \" + b) : \"\";");
    // More than 20 classes tried shows that the loop really enumerated the bound classes.
    EXPECT_GT(Int("tried.len()"), 20);
    EXPECT_TRUE(Bool("tried.find(\"Camera2D\") != null && tried.find(\"Camera3D\") != null"));
    EXPECT_EQ(Engine().Evaluate("wrongText").Cast<std::string>(), "");
    const Sqrat::Object value = Engine().Evaluate("c");
    // The instance is pushed so Sqrat can read its native pointer from the stack top. It is popped
    // right after to keep the stack balanced.
    sq_pushobject(Engine().Vm(), value.GetObject());
    auto* camera = Sqrat::GetInstance<Orrery::Camera2D>(Engine().Vm(), -1);
    sq_pop(Engine().Vm(), 1);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(group_->GetCamera(), camera);
    EXPECT_EQ(camera->right, 20.0f);
    EXPECT_EQ(Float("c.right"), 20.0f);
}

TEST_F(Actor2DScriptTest, PrioritiesOrderTheUpdatesStably)
{
    // Trace: the first pass is b (1), then a and c (5) in creation order, giving bac.
    // SetPriority(5) puts a behind c among equals, giving bca. Writing c.priority directly does
    // not reorder, so the third pass is bca again.
    Run("order <- [];"
        "function Named(name) { return function() { order.append(name); return true; }; }"
        "a <- mgr.CreateActor2D(0, 0, 1, function(n) { priority = 5; SetUpdateFunction(Named(n)); }, \"a\");"
        "b <- mgr.CreateActor2D(0, 0, 1, function(n) { priority = 1; SetUpdateFunction(Named(n)); }, \"b\");"
        "c <- mgr.CreateActor2D(0, 0, 1, function(n) { priority = 5; SetUpdateFunction(Named(n)); }, \"c\");"
        "grp.Update(); a.SetPriority(5); grp.Update(); c.priority = -1; grp.Update();"
        "text <- \"\"; foreach (n in order) text += n;");
    EXPECT_EQ(Engine().Evaluate("text").Cast<std::string>(), "bacbcabca");
}

TEST_F(Actor2DScriptTest, ReleasedActorsStayUntilTheRefresh)
{
    // The first Refresh makes both actors members of the sorted list before a is released.
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); b <- mgr.CreateActor2D(0, 0, 1, null, null); grp.Refresh();");
    std::weak_ptr<Orrery::Actor2D> a = ActorOf(Engine().Evaluate("a"));
    Run("a.Release(); a = null;");
    // Release only marks a; the group's own reference keeps it alive until the next Refresh.
    EXPECT_FALSE(a.expired());
    EXPECT_EQ(group_->Sorted().size(), 2u);
    Run("grp.Refresh();");
    EXPECT_TRUE(a.expired());
    EXPECT_EQ(group_->Sorted().size(), 1u);
    // Clear drops the group's hold at once; the refresh then releases nothing twice.
    std::weak_ptr<Orrery::Actor2D> b = ActorOf(Engine().Evaluate("b"));
    Run("grp.ClearAll(); b = null; grp.Refresh();");
    EXPECT_TRUE(b.expired());
    EXPECT_TRUE(group_->Sorted().empty());
    // A group without members keeps its dirty mark through a refresh.
    EXPECT_FALSE(group_->dirty);
    Run("grp.ClearAll(); grp.Refresh();");
    EXPECT_TRUE(group_->dirty);
}

// How a script can keep an actor through one of its own functions, and how the group drops it.
struct DroppedActorCase {
    const char* create;
    const char* setFunction;  // on `actor`, with the function `f`
    const char* drop;         // after the script let go of the table holding the actor
};

class DroppedActorTable : public Actor2DScriptTest, public ::testing::WithParamInterface<DroppedActorCase> {};

// A dropped actor is never stepped again, so a function of it that holds the actor (here through
// a table, as an effect's end-motion function holds the scene that keeps the effect) must not
// keep the actor, the function and the table alive once the scripts let go of them.
TEST_P(DroppedActorTable, TheGroupLetsGoOfTheFunctionsOfActorsItDrops)
{
    // Make builds a cycle: the actor holds f, f captures holder, and holder holds the actor. The
    // test passes only if the group breaks that cycle by dropping the actor's functions, so that
    // collectgarbage can free the table.
    Run(std::string("function Make() { local holder = {}; local actor = mgr.") + GetParam().create +
        "(0, 0, 1, null, null); holder.actor <- actor; local f = function(...) { return holder.actor != null; };"
        "actor." + GetParam().setFunction + "; return holder; }"
        "kept <- Make(); grp.Update();");
    std::weak_ptr<Orrery::Actor2D> actor = ActorOf(Engine().Evaluate("kept.actor"));
    ASSERT_FALSE(actor.expired());
    Run(std::string("held <- kept.weakref(); ") + GetParam().drop + " collectgarbage();");
    // A weak reference read from a slot gives what it refers to, or null once that is gone.
    EXPECT_TRUE(Bool("held == null"));
    // The group lets go of the actor itself at its next refresh.
    Run("grp.Refresh();");
    EXPECT_TRUE(actor.expired());
    EXPECT_TRUE(group_->Sorted().empty());
}

// The cases vary the setter and when the group releases the actor relative to the script dropping
// kept.
INSTANTIATE_TEST_SUITE_P(
    Functions, DroppedActorTable,
    ::testing::Values(
        DroppedActorCase{"CreateActorFX", "SetEndMotionCallbackFunction(f)", "kept = null; grp.ClearAll();"},
        DroppedActorCase{"CreateActorFX", "SetEndMotionCallbackFunction(f)", "grp.ClearAll(); kept = null;"},
        DroppedActorCase{"CreateActorFX", "SetEndTakeCallbackFunction(f)", "kept.actor.Release(); kept = null; grp.Refresh();"},
        DroppedActorCase{"CreateActor2D", "SetUpdateFunction(f)", "grp.ClearAll(); grp.Refresh(); kept = null;"},
        DroppedActorCase{"CreateActor2D", "SetContactTestCallbackFunction(f)", "kept.actor.Release(); grp.Refresh(); kept = null;"},
        DroppedActorCase{"CreateActor2D", "SetOnScreenCallbackFunction(f, 0, null)", "grp.Clear(-1); kept = null;"}),
    [](const ::testing::TestParamInfo<DroppedActorCase>& info) {
        // The setter's name, and the case's place: two cases drop the same setter's actor two ways.
        const std::string_view setter = info.param.setFunction;
        // The suffix stops two cases with the same setter from getting the same name.
        return ::Testing::CaseName(setter.substr(0, setter.find('(')), info.index);
    });

struct UpdateTypeCase {
    std::int32_t type;
    int moveCalls;
};

class UpdateTypeTable : public Actor2DScriptTest, public ::testing::WithParamInterface<UpdateTypeCase> {};

// Only update type 1 calls the move callback, once per grp.Update, even though the group has no
// members. Types 0, 2 and -1 never call it.
TEST_P(UpdateTypeTable, OnlyTheTwoPassScheduleCallsTheMoveFunctionEvenWithoutMembers)
{
    Run("moves <- 0; grp.SetUpdateType(" + std::to_string(GetParam().type) +
        "); grp.SetMoveCallbackFunction(function() { moves++; }); grp.Update(); grp.Update();");
    EXPECT_EQ(Int("moves"), GetParam().moveCalls);
}

INSTANTIATE_TEST_SUITE_P(Types, UpdateTypeTable,
                         ::testing::Values(UpdateTypeCase{1, 2}, UpdateTypeCase{0, 0}, UpdateTypeCase{2, 0},
                                           UpdateTypeCase{-1, 0}),
                         [](const ::testing::TestParamInfo<UpdateTypeCase>& info) {
                             return ::Testing::CaseName("type", info.param.type);
                         });

TEST_F(Actor2DScriptTest, CallbacksFromInsideAnUpdateWaitForTheSchedule)
{
    // The nested grp.Update does not run the schedule again, so n stays 1. The ClearAll and
    // Refresh called inside wait until the outer update has finished.
    Run("n <- 0; a <- mgr.CreateActor2D(0, 0, 1, null, null); a.vx = 1;"
        "a.SetUpdateFunction(function() { n++; grp.Update(); grp.ClearAll(); grp.Refresh(); return true; });"
        "grp.Update();");
    EXPECT_EQ(Int("n"), 1);
    // The clear acted after the schedule: the actor moved in it, then left.
    EXPECT_EQ(Float("a.x"), 1.0f);
    EXPECT_TRUE(Bool("a.isActive") == false);
    EXPECT_TRUE(group_->Sorted().empty());
    // Errors of callbacks are reported and the update goes on.
    Run("b <- mgr.CreateActor2D(0, 0, 1, null, null); b.vx = 1; b.SetUpdateFunction(function() { throw \"no\"; });"
        "c <- mgr.CreateActor2D(0, 0, 1, null, null); c.vx = 1; grp.Update();");
    // A throwing update function stops its own actor like a false result, while c still moves.
    EXPECT_EQ(Float("b.x"), 0.0f);
    EXPECT_EQ(Float("c.x"), 1.0f);
}

TEST_F(Actor2DScriptTest, ContactsAreHandedOutByTesterAndOtherMasks)
{
    // A at (0, 0), B at (5, 0) and C at (2, 3) overlap pairwise with 10 x 10 boxes. Their groups
    // are 1, 2 and 4, and mask -1 accepts any group. Log records tester group * 10 + other group.
    Run("function Toucher(x, y, g) { local a = mgr.CreateActor2D(x, y, 1, null, null); a.SetMotion(20, 0);"
        "  a.callbackGroup = g; a.callbackMask = -1; a.Warp(x, y); return a; }"
        "A <- Toucher(0, 0, 1); B <- Toucher(5, 0, 2); C <- Toucher(2, 3, 4);"
        "tests <- 0; A.SetContactTestCallbackFunction(function() { tests++; });"
        "grp.Refresh(); grp.CacheContactTest();"
        "log <- []; points <- 0; index <- -1;"
        "function Log(t, o, p) { log.append(t.callbackGroup * 10 + o.callbackGroup); points += p.len();"
        "  index = p[0].index; }"
        "grp.ContactTest(1, 2, Log); first <- log.len(); firstPair <- log[0];"
        "grp.ContactTest(-1, -1, Log); second <- log.len();"
        "grp.ContactTest(-1, -1, Log); third <- log.len();");
    // A's contact-test function ran once, during the one CacheContactTest.
    EXPECT_EQ(Int("tests"), 1);
    EXPECT_EQ(Int("first"), 1);
    EXPECT_EQ(Int("firstPair"), 12);
    EXPECT_EQ(Int("second"), 6);
    // Each cached contact is handed out once. The first call takes only A against B (12), the
    // second the other five ordered pairs, and the third finds none, so the log stays at 6.
    EXPECT_EQ(Int("third"), 6);
    EXPECT_GT(Int("points"), 0);
    EXPECT_EQ(Int("index"), 0);
    Run("total <- 0; foreach (p in log) total += p;");
    EXPECT_EQ(Int("total"), 12 + 14 + 21 + 24 + 41 + 42);
}

TEST_F(Actor2DScriptTest, TrailActorsCarryTheirControllerInAnime)
{
    // anime gives the controller of trail, stencil and trim actors, but null for a plain actor.
    Run("t <- mgr.CreateActor2DTrail(0, 0, 1, null, null); p <- mgr.CreateActor2D(0, 0, 1, null, null);"
        "s <- mgr.CreateActor2DStencil(0, 0, 1, null, null); m <- mgr.CreateActor2DTrim(0, 0, 1, null, null);"
        "isTrail <- t.anime instanceof orrery.AnimationControllerTrail; t.anime.length = 8;"
        "kinds <- (s.anime instanceof orrery.AnimationControllerStencil) && (m.anime instanceof orrery.AnimationControllerTrim);"
        "plainAnime <- p.anime;");
    EXPECT_TRUE(Bool("isTrail"));
    EXPECT_TRUE(Bool("kinds"));
    EXPECT_TRUE(Engine().Evaluate("plainAnime").IsNull());
    auto actor = ActorOf(Engine().Evaluate("t"));
    auto* trail = dynamic_cast<Orrery::AnimationControllerTrail*>(actor->controller.get());
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->length, 8);
}

TEST_F(Actor2DScriptTest, ActorsMadeByActorsComeFromTheirManagerWhileItLives)
{
    // a.CreateActor2D passes 7 to the init function and direction -1 to the new actor, which joins
    // the same group.
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); b <- a.CreateActor2D(3, 4, -1, function(v) { vx = v; }, 7);");
    EXPECT_EQ(Float("b.vx"), 7.0f);
    EXPECT_EQ(Float("b.direction"), -1.0f);
    EXPECT_EQ(group_->members.size(), 2u);
    manager_.reset();
    Run("mgr = null; c <- a.CreateActor2DTrail(0, 0, 1, null, null);");
    // With the manager destroyed, creating through an actor returns null.
    EXPECT_TRUE(Engine().Evaluate("c").IsNull());
}

TEST_F(Actor2DScriptTest, ADestroyedActorLeavesItsControllerWithoutHooksConnectionOrOwners)
{
    AddMotion(30, {{{0, 0, 9, 9}}, {{0, 0, 9, 9}}, {{0, 0, 9, 9}}, 0, 0, 2});
    auto slot = std::make_shared<Orrery::Renderer::CommandSlot>();
    Run("t <- mgr.CreateActor2DTrail(0, 0, 1, null, null); t.SetMotion(30, 0);"
        "t.SetEndTakeCallbackFunction(function() {}); t.SetEndMotionCallbackFunction(function() {});");
    // The slot is connected from C++, and one Execute draws while the actor is still alive.
    ActorOf(Engine().Evaluate("t"))->ConnectRenderSlot(slot, 0);
    EXPECT_EQ(slot->ConnectionCount(), 1u);
    slot->Execute();
    // k keeps the controller alive through the script. Release followed by Refresh destroys the
    // actor, which disconnects the slot.
    Run("k <- t.anime; t.Release(); t = null; grp.Refresh();");
    EXPECT_EQ(slot->ConnectionCount(), 0u);
    Sqrat::Object kept = Engine().Evaluate("k");
    kept.Push(Engine().Vm());
    auto controller = Sqrat::GetSharedInstance<Orrery::AnimationController2D>(Engine().Vm(), -1);
    sq_poptop(Engine().Vm());
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->renderConnection.connected());
    EXPECT_FALSE(controller->endTakeHook);
    EXPECT_FALSE(controller->endMotionHook);
    EXPECT_FALSE(controller->collisionChangedHook);
    for (const auto& entry : controller->bodyEntries)
        EXPECT_EQ(entry->owner, nullptr);
    for (const auto& entry : controller->secondEntries)
        EXPECT_EQ(entry->owner, nullptr);
    // The controller lives on without its actor.
    Run("k.Update(); k.Update(); k.Update(); k.SetMotion(30, 0);");
    // Reconnecting the kept controller and executing the slot must also work without an actor.
    controller->ConnectRenderSlot(slot, 0);
    slot->Execute();
}

}  // namespace
}  // namespace EngineTests

namespace EngineTests {
namespace {

TEST_F(Actor2DScriptTest, AurasAfterimagesAndStencilsFollowAnActorsController)
{
    Run("a <- mgr.CreateActor2D(0, 0, 1, null, null); a.SetMotion(10, 0);"
        "au <- orrery.Aura(); au.Init(a, 3, 1, 1); af <- orrery.Afterimage(); af.Init(a, 3, 1);"
        "st <- mgr.CreateActor2DStencil(0, 0, 1, null, null); st.anime.stencil = a;");
    auto actor = ActorOf(Engine().Evaluate("a"));
    // type is a null pointer used only to choose the class. The lambda pushes the value, takes the
    // shared instance from the stack top and pops it again.
    auto get = [this](const char* name, auto* type) {
        Sqrat::Object value = Engine().Evaluate(name);
        value.Push(Engine().Vm());
        auto object = Sqrat::GetSharedInstance<std::remove_pointer_t<decltype(type)>>(Engine().Vm(), -1);
        sq_poptop(Engine().Vm());
        return object;
    };
    auto aura = get("au", static_cast<Orrery::Aura*>(nullptr));
    auto afterimage = get("af", static_cast<Orrery::Afterimage*>(nullptr));
    auto stencil = get("st.anime", static_cast<Orrery::AnimationControllerStencil*>(nullptr));
    ASSERT_TRUE(aura && afterimage && stencil);
    // Aura, Afterimage and the stencil hold the actor's controller weakly, so lock() must give the
    // very same controller.
    EXPECT_EQ(aura->controller.lock(), actor->controller);
    EXPECT_EQ(afterimage->controller.lock(), actor->controller);
    EXPECT_EQ(stencil->target.lock(), actor->controller);
}

}  // namespace
}  // namespace EngineTests
