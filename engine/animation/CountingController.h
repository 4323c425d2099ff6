#pragma once

#include "engine/animation/AnimationControllerBase.h"

namespace Orrery {

// What the 3D and effect controllers share: they play one whole model or effect rather than key
// frames, so they keep a frame counter of their own (SetFrame and GetFrame scale it by 100), a
// speed, and a colour and filter that serve their script properties; values, flags and points
// read 0 and there are no collision boxes. Game thread.
class CountingController : public AnimationControllerBase {
public:
    explicit CountingController(Actor2D* owner) : AnimationControllerBase(owner) {}

    void SetFilter(std::int32_t value) override { filter_ = value; }
    std::int32_t GetFilter() override { return filter_; }
    void SetColor(float alpha, float red, float green, float blue) override
    {
        color_[0] = red;
        color_[1] = green;
        color_[2] = blue;
        color_[3] = alpha;
    }
    void SetRed(float v) override { color_[0] = v; }
    void SetGreen(float v) override { color_[1] = v; }
    void SetBlue(float v) override { color_[2] = v; }
    void SetAlpha(float v) override { color_[3] = v; }
    float GetRed() override { return color_[0]; }
    float GetGreen() override { return color_[1]; }
    float GetBlue() override { return color_[2]; }
    float GetAlpha() override { return color_[3]; }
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
    void DrawAt(float x, float y) override
    {
        D3DXMATRIX translation;
        D3DXMatrixTranslation(&translation, x, y, 0.0f);
        DrawTransformed(&translation);
    }

    float FrameCounter() const { return frame_; }

protected:
    std::int32_t speed_ = 100;
    float frame_ = 0.0f;
    float color_[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    std::int32_t filter_ = 2;
};

}  // namespace Orrery
