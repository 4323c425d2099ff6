/*
 * Declares the base interface that the render and collision code drive without knowing the
 * concrete controller. Colour, filter, frame and speed virtuals have neutral defaults (white,
 * filter 1, frame 0, speed 100), so controllers without those features override nothing. The pure
 * virtuals are what every concrete controller must supply. The enable_shared_from_this base lets a
 * controller hand out shared pointers to itself, and the public fields are read and written
 * directly by scripts and other controllers.
 */
#pragma once

#include <boost/signals2/connection.hpp>
#include <squirrel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/system/Object.h"
#include "host/d3d9/D3DXMath.h"

class btCollisionWorld;

namespace Orrery {

class Actor2D;
class ActorCollisionData;
namespace Renderer {
class CommandSlot;
}

// The base of every animation controller: the numbers scripts read (motion, keyTake, keyFrame),
// the end hooks, the collision entries of the current key frame and the connection of its draw
// routine to a render slot. The virtual operations keep their fixed order. Game thread only.
class AnimationControllerBase : public std::enable_shared_from_this<AnimationControllerBase>, public Object {
public:
    using Hook = std::function<void()>;
    using Entries = std::vector<std::shared_ptr<ActorCollisionData>>;

    explicit AnimationControllerBase(Actor2D* owner);
    ~AnimationControllerBase() override;
    // Copying is deleted because the render connection captures this.
    AnimationControllerBase(const AnimationControllerBase&) = delete;
    AnimationControllerBase& operator=(const AnimationControllerBase&) = delete;

    virtual void SetFilter(std::int32_t) {}
    virtual std::int32_t GetFilter() { return 1; }
    virtual void SetColor(float, float, float, float) {}
    virtual void SetRed(float) {}
    virtual void SetGreen(float) {}
    virtual void SetBlue(float) {}
    virtual void SetAlpha(float) {}
    virtual float GetRed() { return 1.0f; }
    virtual float GetGreen() { return 1.0f; }
    virtual float GetBlue() { return 1.0f; }
    virtual float GetAlpha() { return 1.0f; }
    virtual bool SetMotion(std::int32_t motion, std::int32_t take) = 0;
    virtual bool SetTake(std::int32_t take) = 0;
    virtual bool SetKeyFrame(std::int32_t index) = 0;
    virtual void SetFrame(std::int32_t) {}
    virtual std::int32_t GetFrame() { return 0; }
    virtual void SetSpeed(std::int32_t) {}
    // 100 is the neutral speed; counting controllers advance their frame by speed / 100 per
    // Update.
    virtual std::int32_t GetSpeed() { return 100; }
    virtual void RebuildCollision() = 0;
    // Empties all three lists and zeroes their counts.
    virtual void ClearCollision();
    virtual void UpdateCollisionTransforms();
    // group and mask are truncated to 16 bits before reaching Bullet.
    virtual void AddCollisionToWorld(btCollisionWorld* world, std::int32_t group, std::int32_t mask);
    virtual void RemoveCollisionFromWorld(btCollisionWorld* world);
    virtual void SetCollisionTransform(const float*, const float*) {}
    virtual void SetCollisionScaling(float, float, float) {}
    virtual void SetCollisionRotation(float, float, float) {}
    virtual std::int32_t GetTakeValue(std::int32_t i) = 0;
    virtual std::int32_t GetKeyFrameFlag(std::int32_t i) = 0;
    virtual std::int32_t GetKeyFrameValue(std::int32_t i) = 0;
    virtual std::int32_t GetPointX(std::int32_t i) = 0;
    virtual std::int32_t GetPointY(std::int32_t i) = 0;
    virtual void SetWorldTransform(const D3DXMATRIX* matrix) = 0;
    virtual void Update() = 0;
    virtual void PrepareDraw() = 0;
    virtual void DrawAt(float x, float y) = 0;
    virtual void DrawTransformed(const D3DXMATRIX* matrix) = 0;
    virtual void Draw() = 0;
    // Replaces any previous connection; a null slot only disconnects.
    virtual void ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order);

    // world = C x L for one entry.
    static void UpdateEntryTransform(ActorCollisionData& entry);

    std::int32_t motion = 0;
    std::int32_t keyTake = 0;
    std::int32_t keyFrame = 0;
    Hook endTakeHook;
    Hook endMotionHook;
    Entries bodyEntries;
    Entries firstEntries;
    Entries secondEntries;
    // Numbers of active entries in the matching lists; the loops trust these to stay within list
    // sizes.
    std::int32_t bodyCount = 0;
    std::int32_t firstCount = 0;
    std::int32_t secondCount = 0;
    // Not owned; may be null.
    Actor2D* owner = nullptr;
    Hook collisionChangedHook;
    // Set by a stencil controller in write mode and read by test-mode stencil controllers through
    // their target.
    std::int32_t stencilValue = 0;
    // Holds the slot's call into RenderRoutine; ended in the destructor and on every reconnect.
    boost::signals2::connection renderConnection;

private:
    // Runs PrepareDraw and then Draw, in that order.
    void RenderRoutine();
};

}  // namespace Orrery
