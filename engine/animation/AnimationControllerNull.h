#pragma once

#include "engine/animation/AnimationControllerBase.h"

namespace Orrery {

// Plays and draws nothing: the controller of actors that need no picture. Every selection
// succeeds, values read 0, colours 1.0 and speed 100; its collision lists stay empty. Game
// thread.
class AnimationControllerNull : public AnimationControllerBase {
public:
    explicit AnimationControllerNull(Actor2D* owner = nullptr) : AnimationControllerBase(owner) {}

    bool SetMotion(std::int32_t, std::int32_t) override { return true; }
    bool SetTake(std::int32_t) override { return true; }
    bool SetKeyFrame(std::int32_t) override { return true; }
    void RebuildCollision() override {}
    std::int32_t GetTakeValue(std::int32_t) override { return 0; }
    std::int32_t GetKeyFrameFlag(std::int32_t) override { return 0; }
    std::int32_t GetKeyFrameValue(std::int32_t) override { return 0; }
    std::int32_t GetPointX(std::int32_t) override { return 0; }
    std::int32_t GetPointY(std::int32_t) override { return 0; }
    void SetWorldTransform(const D3DXMATRIX*) override {}
    void Update() override {}
    void PrepareDraw() override {}
    void DrawAt(float, float) override {}
    void DrawTransformed(const D3DXMATRIX*) override {}
    void Draw() override {}
};

}  // namespace Orrery
