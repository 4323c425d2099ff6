#pragma once

#include <squirrel.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationControllerBase.h"
#include "engine/animation/AnimationSet3D.h"
#include "platform/model/TakePlayer.h"
#include "platform/model/player/MeshPlayer.h"

namespace Sqrat {
class Table;
}

namespace Orrery {

class AnimationController2D;

// Plays one motion of an AnimationSet3D: a take player advanced 16 take frames an Update at
// speed 100 and a mesh player posed by it; "frame" is a counter of its own. Colour and filter
// serve only their script properties. Game thread.
class AnimationController3D : public AnimationControllerBase {
public:
    explicit AnimationController3D(HSQUIRRELVM v, Actor2D* owner = nullptr,
                                   std::shared_ptr<AnimationSet3D> set = nullptr);
    ~AnimationController3D() override;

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
    bool SetMotion(std::int32_t motion, std::int32_t take) override;
    bool SetTake(std::int32_t take) override;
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
    void PrepareDraw() override {}
    void DrawAt(float x, float y) override;
    void DrawTransformed(const D3DXMATRIX* matrix) override;
    void Draw() override;

    // Shares set (null keeps the current one).
    void SetAnimationSet(const std::shared_ptr<AnimationSet3D>& set);
    // Subsets of the named material show the controller's current picture; the controller is
    // kept alive while the mesh player may draw with it.
    void SetMaterialByName(const std::string& name, const std::shared_ptr<AnimationController2D>& material);
    GX4::MeshPlayer& MeshPlayer() { return meshPlayer_; }
    GX4::TakePlayer& TakePlayer() { return takePlayer_; }
    float FrameCounter() const { return frame_; }

    static void RegisterScript(Sqrat::Table& table);

private:
    std::shared_ptr<AnimationSet3D> set_;
    AnimationSet3D::Entry entry_;
    GX4::MeshPlayer meshPlayer_;
    GX4::TakePlayer takePlayer_;
    std::int32_t speed_ = 100;
    float frame_ = 0.0f;
    D3DXMATRIX world_;
    float color_[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    std::int32_t filter_ = 2;
    std::vector<std::shared_ptr<AnimationController2D>> materials_;
};

}  // namespace Orrery
