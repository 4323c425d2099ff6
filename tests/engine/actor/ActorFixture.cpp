/*
 * Builds the scene the actor tests run in. SetUp makes a manager, group, world and camera from the
 * script machine's shared pool, links them and exposes each to scripts. AddMotion writes takes
 * into the manager's 2D set, NewActor creates actors through the manager and unwraps them, and
 * AddBox registers standalone boxes in the world. TearDown takes the boxes out of the world before
 * dropping it, then clears the script globals.
 */
#include "tests/engine/actor/ActorFixture.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <iterator>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/Actor2DTakeData.h"
#include "engine/animation/AnimationControllerBase.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/KeyFrameBox.h"

namespace EngineTests {

void ActorFixture::SetUp()
{
    AnimationFixture::SetUp();
    HSQUIRRELVM v = Engine().Vm();
    manager_ = Sqrat::SharedPoolAllocator<Orrery::Actor2DManager>::Make(v);
    group_ = Sqrat::SharedPoolAllocator<Orrery::Actor2DGroup>::Make(v);
    world_ = Sqrat::SharedPoolAllocator<Orrery::World2D>::Make(v);
    camera_ = Sqrat::SharedPoolAllocator<Orrery::Camera2D>::Make(v);
    // A 1000 x 1000 view from the origin; camera-clamp cases such as an actor at x 10 moving by
    // -15 depend on its left edge at 0.
    camera_->left = 0;
    camera_->top = 0;
    camera_->right = 1000;
    camera_->bottom = 1000;
    group_->world = world_;
    group_->camera = camera_.get();
    manager_->group = group_;
    Expose("mgr", manager_);
    Expose("grp", group_);
    Expose("world", world_);
    Expose("cam", camera_);
}

void ActorFixture::TearDown()
{
    // World() can be null here, as after a test calls Release, so removal is skipped then.
    for (const auto& box : boxes_)
        if (world_->World())
            world_->World()->removeCollisionObject(&box->object);
    boxes_.clear();
    manager_.reset();
    group_.reset();
    world_.reset();
    camera_.reset();
    Run("mgr <- null; grp <- null; world <- null; cam <- null;");
    AnimationFixture::TearDown();
}

void ActorFixture::AddMotion(std::int32_t id, const MotionBoxes& boxes)
{
    Orrery::AnimationSetData& data = manager_->Set2D()->Data();
    Orrery::Actor2DTakeData& take = data.AppendTake();
    take.loop = true;
    // Each key frame spans 100: with two key frames the take runs to 200, the frames ending at 100
    // and 200.
    take.frameTotal = boxes.keyFrames * 100;
    for (std::int32_t i = 0; i < boxes.keyFrames; ++i) {
        Orrery::Actor2DKeyFrameData& keyFrame = take.keyFrames.emplace_back();
        keyFrame.endTime = (i + 1) * 100;
        keyFrame.pointX[0] = boxes.pointX;
        keyFrame.pointY[0] = boxes.pointY;
        std::copy(std::begin(boxes.values), std::end(boxes.values), keyFrame.values);
        // Key frame 0 always takes second; later frames take laterSecond only when it is
        // non-empty.
        const std::vector<Rect>& second = i > 0 && !boxes.laterSecond.empty() ? boxes.laterSecond : boxes.second;
        for (auto [rects, list] : {std::pair{&boxes.body, &keyFrame.bodyBox}, std::pair{&boxes.first, &keyFrame.firstBoxes},
                                   std::pair{&second, &keyFrame.secondBoxes}})
            for (const Rect& r : *rects)
                list->push_back(Orrery::MakeKeyFrameBox(r.left, r.top, r.right, r.bottom));
    }
    data.StoreTake(id, &take);
}

std::shared_ptr<Orrery::Actor2D> ActorFixture::ActorOf(const Sqrat::Object& instance)
{
    HSQUIRRELVM v = Engine().Vm();
    instance.Push(v);
    std::shared_ptr<Orrery::Actor2D> actor = Sqrat::GetSharedInstance<Orrery::Actor2D>(v, -1);
    // Pops the pushed instance so the VM stack is left as it was.
    sq_poptop(v);
    return actor;
}

std::shared_ptr<Orrery::Actor2D> ActorFixture::NewActor(float x, float y, std::int32_t motion, std::int32_t kind)
{
    const Sqrat::Object instance = manager_->CreateActor(kind, x, y, 1.0f, Sqrat::Object(), Sqrat::Object());
    std::shared_ptr<Orrery::Actor2D> actor = ActorOf(instance);
    // A negative motion leaves the controller without a motion set.
    if (actor && motion >= 0)
        actor->controller->SetMotion(motion, 0);
    return actor;
}

std::shared_ptr<Orrery::ActorCollisionData> ActorFixture::AddBox(float l, float t, float r, float b,
                                                                 std::int32_t group, std::int32_t kind,
                                                                 std::int32_t index)
{
    auto box = std::make_shared<Orrery::ActorCollisionData>(index, nullptr, &boxTransform_);
    box->kind = kind;
    // The origin is the centre and the scaling is the half extent: (30, 0, 40, 100) gives centre
    // (35, 50) and scaling (5, 50, 1).
    box->local.setOrigin(btVector3((l + r) / 2, (t + b) / 2, 0));
    box->shape->setLocalScaling(btVector3((r - l) / 2, (b - t) / 2, 1));
    box->UpdateWorldTransform();
    // The group is cut to 16 bits, so 0x8000 is registered as -32768; mask -1 meets every group.
    world_->World()->addCollisionObject(&box->object, static_cast<std::int16_t>(group), -1);
    boxes_.push_back(box);
    return box;
}

}  // namespace EngineTests
