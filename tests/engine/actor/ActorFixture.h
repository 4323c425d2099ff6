#pragma once

// Actors made by a real manager on the engine's script machine, playing takes built in memory
// (one key frame with the boxes a case needs), in a group with a world and a camera.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/script/bind/Sqrat.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/actor/World2D.h"
#include "engine/animation/ActorCollisionData.h"
#include "engine/render/Camera2D.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace EngineTests {

// An inclusive pixel rectangle of a key frame box.
struct Rect {
    std::int32_t left, top, right, bottom;
};

struct MotionBoxes {
    std::vector<Rect> body;
    std::vector<Rect> first;
    std::vector<Rect> second;
    std::int16_t pointX = 0;
    std::int16_t pointY = 0;
    std::int32_t keyFrames = 1;  // all alike, one tick each
    std::vector<Rect> laterSecond = {};  // when given, the second list of every key frame after the first
    std::int16_t values[24] = {};
};

class ActorFixture : public AnimationFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds motion id with one key frame of the boxes to the manager's 2D set.
    void AddMotion(std::int32_t id, const MotionBoxes& boxes);
    // Makes the engine object reachable by scripts under name in the root table.
    template <class T>
    void Expose(const char* name, const std::shared_ptr<T>& object);
    // A new actor of the manager (kind 0) at (x, y) playing motion.
    std::shared_ptr<Orrery::Actor2D> NewActor(float x, float y, std::int32_t motion, std::int32_t kind = 0);
    // The engine object of a script value, or null.
    std::shared_ptr<Orrery::Actor2D> ActorOf(const Sqrat::Object& instance);
    // A box from (l, t) to (r, b) of kind and index, registered in the world with group.
    std::shared_ptr<Orrery::ActorCollisionData> AddBox(float l, float t, float r, float b, std::int32_t group,
                                                       std::int32_t kind = 1, std::int32_t index = 0);

    std::shared_ptr<Orrery::Actor2DManager> manager_;
    std::shared_ptr<Orrery::Actor2DGroup> group_;
    std::shared_ptr<Orrery::World2D> world_;
    std::shared_ptr<Orrery::Camera2D> camera_;

private:
    btTransform boxTransform_ = btTransform::getIdentity();
    std::vector<std::shared_ptr<Orrery::ActorCollisionData>> boxes_;
};

template <class T>
void ActorFixture::Expose(const char* name, const std::shared_ptr<T>& object)
{
    Sqrat::RootTable(Engine().Vm()).SetValue(name, object);
}

}  // namespace EngineTests
