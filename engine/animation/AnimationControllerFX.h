#pragma once

#include <squirrel.h>

#include <memory>

#include "engine/animation/AnimationControllerBase.h"

namespace Sqrat {
class Table;
}

namespace Orrery {

class AnimationSetFX;
class IFXEffect;

// Plays one motion of an AnimationSetFX: selecting a motion makes a new effect from its binary;
// Update advances a frame counter (in effect frames) by speed / 100 and, while the effect
// reports finished, calls the end-motion hook; PrepareDraw hands the effect its colour and the
// counter. The world matrix lives in the effect. Game thread.
class AnimationControllerFX : public AnimationControllerBase {
public:
    explicit AnimationControllerFX(HSQUIRRELVM v, Actor2D* owner = nullptr,
                                   std::shared_ptr<AnimationSetFX> set = nullptr);
    ~AnimationControllerFX() override;

    void SetFilter(std::int32_t value) override { filter_ = value; }
    std::int32_t GetFilter() override { return filter_; }
    void SetColor(float alpha, float red, float green, float blue) override;
    void SetRed(float v) override { color_[0] = v; }
    void SetGreen(float v) override { color_[1] = v; }
    void SetBlue(float v) override { color_[2] = v; }
    void SetAlpha(float v) override { color_[3] = v; }
    float GetRed() override { return color_[0]; }
    float GetGreen() override { return color_[1]; }
    float GetBlue() override { return color_[2]; }
    float GetAlpha() override { return color_[3]; }
    bool SetMotion(std::int32_t motion, std::int32_t start) override;
    bool SetTake(std::int32_t) override { return true; }
    bool SetKeyFrame(std::int32_t) override { return true; }
    void SetFrame(std::int32_t frame) override { frame_ = static_cast<float>(frame) * 100.0f; }
    std::int32_t GetFrame() override { return static_cast<std::int32_t>(frame_ * 0.01f); }
    void SetSpeed(std::int32_t speed) override { speed_ = speed; }
    std::int32_t GetSpeed() override { return speed_; }
    void RebuildCollision() override {}
    std::int32_t GetTakeValue(std::int32_t) override { return 0; }
    std::int32_t GetKeyFrameFlag(std::int32_t) override { return 0; }
    std::int32_t GetKeyFrameValue(std::int32_t) override { return 0; }
    std::int32_t GetPointX(std::int32_t) override { return 0; }
    std::int32_t GetPointY(std::int32_t) override { return 0; }
    void SetWorldTransform(const D3DXMATRIX* matrix) override;
    void Update() override;
    void PrepareDraw() override;
    void DrawAt(float x, float y) override;
    void DrawTransformed(const D3DXMATRIX* matrix) override;
    void Draw() override;

    // Shares set (null keeps the current one); an effect already made stays.
    void Init(const std::shared_ptr<AnimationSetFX>& set);
    const std::shared_ptr<AnimationSetFX>& Set() const { return set_; }
    const std::shared_ptr<IFXEffect>& Effect() const { return effect_; }
    float FrameCounter() const { return frame_; }

    static void RegisterScript(Sqrat::Table& table);

private:
    std::shared_ptr<AnimationSetFX> set_;
    std::shared_ptr<IFXEffect> effect_;
    std::int32_t speed_ = 100;
    float frame_ = 0.0f;
    float color_[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    std::int32_t filter_ = 2;
};

}  // namespace Orrery
