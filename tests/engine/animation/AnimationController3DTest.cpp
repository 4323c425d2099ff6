// The 3D set and controller on mesh and take files written by the model fixture writers: what a
// motion builds, how Update drives the take, the frame counter and the script names.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationController3D.h"
#include "engine/animation/AnimationSet3D.h"
#include "platform/model/Mesh.h"
#include "platform/model/TakePlayerNode.h"
#include "platform/model/player/MeshPlayerNode.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tools/modelfiles/MeshFileWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"

namespace EngineTests {
namespace {

using Orrery::AnimationController3D;
using Orrery::AnimationSet3D;

// root -> "Marker" placed at (3, 4, 0).
std::vector<std::uint8_t> MarkerMesh()
{
    Fixture::MeshFileSpec recipe;
    recipe.root.name = "root";
    Fixture::MeshNodeSpec marker = Fixture::PlainNode("Marker");
    // The translation is read back from matrix.m[3][0] and m[3][1] as x 3 and y 4.
    marker.transform = Fixture::TranslationMatrix(3, 4, 0);
    recipe.root.children = {marker};
    return Fixture::WriteMeshFile(recipe);
}

// root -> node moving along x by one a take frame over 200 frames.
std::vector<std::uint8_t> MovingTake(const std::string& node)
{
    Fixture::TakeFileSpec recipe;
    recipe.clipNames = {{"move", 0}};
    recipe.clipLengths = {200};
    recipe.root.name = "root";
    Fixture::TakeNodeSpec moving;
    moving.name = node;
    moving.animated = true;
    // The position runs linearly from 0 to 200 over the 200-frame clip, so the node's x equals the
    // take frame.
    moving.clips = {{Fixture::VectorCurve({0, 200}, {{0, 0, 0}, {200, 0, 0}}),
                     Fixture::RotationCurve({0}, {{0, 0, 0, 1}}), Fixture::VectorCurve({0}, {{1, 1, 1}})}};
    recipe.root.children = {moving};
    return Fixture::WriteTakeFile(recipe);
}

// SetUp creates the set and the controller through the engine's VM and binds the controller to the
// set.
class AnimationController3DTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        folder_ = Place(Storage::kDisk, {{"marker.msh", MarkerMesh()},
                                         {"arm.tak", MovingTake("arm")},
                                         {"leg.tak", MovingTake("leg")}});
        set_ = Sqrat::SharedPoolAllocator<AnimationSet3D>::Make(Engine().Vm());
        controller_ = Sqrat::SharedPoolAllocator<AnimationController3D>::Make(Engine().Vm());
        controller_->SetAnimationSet(set_);
    }
    void TearDown() override
    {
        // The controller goes before the set it refers to, and both go before the base fixture
        // tears the engine down.
        controller_.reset();
        set_.reset();
        AnimationFixture::TearDown();
    }

    // It returns an optional so it can be passed where Load expects optional paths, with
    // std::nullopt meaning no file.
    std::optional<std::string> Path(const char* name) { return folder_ + name; }

    // ArmX returns -1 when the node is absent. Otherwise it returns the x translation, which
    // equals the current take frame.
    float ArmX(const char* node = "arm")
    {
        GX4::TakePlayerNode* found = controller_->TakePlayer().FindNode(node);
        return found ? found->matrix.m[3][0] : -1.0f;
    }

    std::string folder_;
    std::shared_ptr<AnimationSet3D> set_;
    std::shared_ptr<AnimationController3D> controller_;
};

TEST_F(AnimationController3DTest, AMeshAloneGivesAStaticMeshPlayer)
{
    // A motion built from a mesh alone gives a mesh player with nodes and an empty take player.
    ASSERT_TRUE(set_->Load(5, Path("marker.msh"), std::nullopt));
    ASSERT_TRUE(controller_->SetMotion(5, 0));
    EXPECT_EQ(controller_->motion, 5);
    ASSERT_NE(controller_->MeshPlayer().Mesh(), nullptr);
    EXPECT_GT(controller_->MeshPlayer().NodeCount(), 0u);
    EXPECT_EQ(controller_->TakePlayer().NodeCount(), 0u);
    controller_->Update();
    GX4::MeshPlayerNode* marker = controller_->MeshPlayer().FindNode("Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->matrix.m[3][0], 3.0f);
    EXPECT_EQ(marker->matrix.m[3][1], 4.0f);
    controller_->Draw();
}

TEST_F(AnimationController3DTest, PathsThatGiveNothingChangeNothing)
{
    ASSERT_TRUE(set_->Load(1, Path("marker.msh"), Path("arm.tak")));
    const std::optional<AnimationSet3D::Entry> before = set_->Find(1);
    // A failed Load returns false and keeps the existing entry. A failed Load into a new slot adds
    // nothing, so SetMotion(2) fails and motion stays 0.
    EXPECT_FALSE(set_->Load(1, std::nullopt, std::nullopt));
    EXPECT_FALSE(set_->Load(1, Path("missing.msh"), Path("missing.tak")));
    EXPECT_FALSE(set_->Load(2, Path("missing.msh"), std::nullopt));
    EXPECT_EQ(set_->MotionCount(), 1u);
    EXPECT_EQ(set_->Find(1)->mesh, before->mesh);
    EXPECT_EQ(set_->Find(1)->take, before->take);
    EXPECT_FALSE(controller_->SetMotion(2, 0));
    EXPECT_EQ(controller_->motion, 0);
    // A take without its mesh is an entry too.
    EXPECT_TRUE(set_->Load(3, Path("missing.msh"), Path("arm.tak")));
    EXPECT_TRUE(controller_->SetMotion(3, 0));
}

TEST_F(AnimationController3DTest, UpdateAdvancesTheTakeBySixteenthsOfItsSpeed)
{
    ASSERT_TRUE(set_->Load(1, Path("marker.msh"), Path("arm.tak")));
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    struct Case {
        std::int32_t speed;
        float x;  // after the update
    };
    // Each Update moves the take by 16 × speed / 100 frames: 100 gives 16, 0 adds nothing, 50 adds
    // 8 for 24, -100 leaves 24, and 300 adds 48 for 72.
    const Case cases[] = {{100, 16}, {0, 16}, {50, 24}, {-100, 24}, {300, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        controller_->SetSpeed(c.speed);
        controller_->Update();
        EXPECT_NEAR(ArmX(), c.x, 1e-3f);
    }
    // The clip restarts without a rebuild; SetKeyFrame changes nothing.
    EXPECT_TRUE(controller_->SetTake(0));
    EXPECT_TRUE(controller_->SetKeyFrame(7));
    EXPECT_EQ(controller_->TakePlayer().MainTrack().frame, 0u);
    EXPECT_EQ(controller_->keyFrame, 0);
}

TEST_F(AnimationController3DTest, TheFrameCounterIsItsOwn)
{
    ASSERT_TRUE(set_->Load(1, Path("marker.msh"), Path("arm.tak")));
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    // After one Update the counter reads 201 while GetFrame still gives 2 and the arm sits at
    // frame 16, so neither value drives the take.
    controller_->SetFrame(2);
    EXPECT_EQ(controller_->GetFrame(), 2);
    controller_->Update();
    EXPECT_EQ(controller_->FrameCounter(), 201.0f);
    EXPECT_EQ(controller_->GetFrame(), 2);
    EXPECT_NEAR(ArmX(), 16.0f, 1e-3f);
}

TEST_F(AnimationController3DTest, AMotionOfAnotherSkeletonPlaysItsOwnClips)
{
    ASSERT_TRUE(set_->Load(1, Path("marker.msh"), Path("arm.tak")));
    ASSERT_TRUE(set_->Load(2, Path("marker.msh"), Path("leg.tak")));
    ASSERT_TRUE(controller_->SetMotion(1, 0));
    controller_->Update();
    ASSERT_TRUE(controller_->SetMotion(2, 0));
    controller_->Update();
    // Switching to a motion with another take rebuilds the take player: "arm" is gone, and "leg"
    // starts again from frame 0.
    EXPECT_EQ(controller_->TakePlayer().FindNode("arm"), nullptr);
    EXPECT_NEAR(ArmX("leg"), 16.0f, 1e-3f);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 100, 0, 0);
    controller_->SetWorldTransform(&world);
    controller_->Update();
    // The second Update brings the leg to frame 32, and the world translation adds 100 for 132.
    // The Marker goes from 3 to 103.
    EXPECT_NEAR(ArmX("leg"), 132.0f, 1e-3f);
    EXPECT_EQ(controller_->MeshPlayer().FindNode("Marker")->matrix.m[3][0], 103.0f);
}

TEST_F(AnimationController3DTest, ScriptsDriveTheClasses)
{
    // The test expects early to be bool false, so with a null mesh path the callback has already
    // run with false before LoadBackground returns. A take path of 12 does not stop the mesh load.
    // Lookups of unknown nodes, or of take nodes when there is no take, leave the matrix at its
    // translation of 9.
    Run("s <- orrery.AnimationSet3D(); heard <- \"none\";"
        "s.LoadBackground(1, null, \"" + folder_ + "arm.tak\", function(r) { ::heard = r; });"
        "early <- heard; ok <- s.Load(4, \"" + folder_ + "marker.msh\", 12);"
        "c <- orrery.AnimationController3D(); c.SetAnimationSet(s); played <- c.SetMotion(4, 0); c.Update();"
        "v <- orrery.Vector3(); m <- orrery.Matrix(); m.SetTranslation(9, 0, 0);"
        "c.GetMeshNodeMatrix(\"Marker\", m); m.GetTranslation(v); mx <- v.x;"
        "n <- orrery.Matrix(); n.SetTranslation(9, 0, 0); c.GetMeshNodeMatrix(\"Nobody\", n);"
        "c.GetTakeNodeMatrix(\"arm\", n); n.GetTranslation(v); nx <- v.x; c.SetMaterialByName(\"x\", 5); c.SortVertexNodeByName(); c.SortVertexNodeByMatrix(n);"
        "key <- c.SetKeyFrame(3); c.frame = 2; f <- c.frame; c.red = 0.5;");
    EXPECT_EQ(Engine().Evaluate("early").GetType(), OT_BOOL);
    EXPECT_FALSE(Engine().Evaluate("early").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("ok").Cast<bool>());
    EXPECT_TRUE(Engine().Evaluate("played").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("mx").Cast<float>(), 3.0f);
    EXPECT_EQ(Engine().Evaluate("nx").Cast<float>(), 9.0f);
    EXPECT_TRUE(Engine().Evaluate("key").Cast<bool>());
    EXPECT_EQ(Engine().Evaluate("f").Cast<int>(), 2);
    EXPECT_EQ(Engine().Evaluate("c.filter").Cast<int>(), 2);
    // A name that is not bound fails with an error that names it, and Init is not callable from
    // script.
    EXPECT_NE(Engine().Run("c.frame_total;").find("frame_total"), std::string::npos);
    EXPECT_NE(Engine().Run("c.Init(s);"), "");
}

TEST_F(AnimationController3DTest, BackgroundLoadsRaceTheGameThreadOnTheSameSet)
{
    // The VM holds set_ itself as the root value "set", so script loads and game-thread loads
    // reach the same object. The pop restores the stack.
    Sqrat::PushVar(Engine().Vm(), set_);
    HSQOBJECT object;
    sq_getstackobj(Engine().Vm(), -1, &object);
    Sqrat::RootTable(Engine().Vm()).SetValue("set", Sqrat::Object(object, Engine().Vm()));
    sq_poptop(Engine().Vm());
    // Six background loads put marker and arm into motions 0 to 5, and each successful callback
    // increments done.
    Run("done <- 0; for (local i = 0; i < 6; ++i) set.LoadBackground(i, \"" + folder_ + "marker.msh\", \"" + folder_ +
        "arm.tak\", function(r) { if (r) ::done++; });");
    // While the loads run, the game thread keeps reloading and playing motions 100 to 104 on the
    // same set. Engine().Tick is the only engine step in the loop, and the loop gives up after
    // 1000 rounds.
    for (int round = 0; round < 1000 && Engine().Evaluate("done").Cast<int>() < 6; ++round) {
        ASSERT_TRUE(set_->Load(100 + round % 5, Path("marker.msh"), Path("leg.tak")));
        controller_->SetMotion(100 + round % 5, 0);
        controller_->Update();
        Engine().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Engine().Evaluate("done").Cast<int>(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(controller_->SetMotion(i, 0)) << i;
    controller_->Update();
    EXPECT_NEAR(ArmX(), 16.0f, 1e-3f);
}

}  // namespace
}  // namespace EngineTests
