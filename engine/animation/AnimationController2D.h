#pragma once

#include <LinearMath/btTransform.h>
#include <squirrel.h>

#include <memory>
#include <vector>

#include "engine/animation/AnimationControllerBase.h"
#include "engine/animation/DiffuseColorParameter.h"
#include "platform/model/IMaterial.h"

namespace Sqrat {
class Table;
}

namespace Orrery {

class AnimationSet2D;
class Actor2DTakeData;
struct Actor2DKeyFrameData;
class IAnimationLayerController;
class SpriteLayerData;

// Plays one AnimationSet2D: selects a motion, take and key frame, advances time by its speed
// every Update, moves on through key frames and takes (reporting the ends of takes and
// motions through the hooks), keeps one layer controller per layer of the current key frame
// and draws them with its world matrix, colour and filter. Times are 1/100 frames. Game thread.
class AnimationController2D : public AnimationControllerBase, public GX4::IMaterial {
public:
    explicit AnimationController2D(HSQUIRRELVM v, Actor2D* owner = nullptr);
    ~AnimationController2D() override;

    void SetFilter(std::int32_t filter) override { filter_ = filter; }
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
    bool SetKeyFrame(std::int32_t index) override;
    void SetFrame(std::int32_t frame) override;
    std::int32_t GetFrame() override { return frameCounter_ / 100; }
    void SetSpeed(std::int32_t speed) override { speed_ = speed; }
    std::int32_t GetSpeed() override { return speed_; }
    void RebuildCollision() override;
    // Computes the world transforms of the entries whose box or followed transform changed since
    // their last update (all of them after SetCollisionTransform).
    void UpdateCollisionTransforms() override;
    void SetCollisionTransform(const float* position, const float* rotation) override;
    void SetCollisionScaling(float x, float y, float z) override;
    void SetCollisionRotation(float x, float y, float z) override;
    std::int32_t GetTakeValue(std::int32_t i) override;
    std::int32_t GetKeyFrameFlag(std::int32_t i) override;
    std::int32_t GetKeyFrameValue(std::int32_t i) override;
    std::int32_t GetPointX(std::int32_t i) override;
    std::int32_t GetPointY(std::int32_t i) override;
    void SetWorldTransform(const D3DXMATRIX* matrix) override;
    void Update() override;
    void PrepareDraw() override;
    void DrawAt(float x, float y) override;
    void DrawTransformed(const D3DXMATRIX* matrix) override;
    void Draw() override;

    virtual void EndTake();
    virtual void NextKeyFrame();
    virtual Actor2DKeyFrameData* GetCurrentKeyFrame() { return keyFrameData_; }
    virtual Actor2DKeyFrameData* GetDrawnKeyFrame() { return drawn_.keyFrame; }
    virtual void ApplyKeyFrame();
    virtual void OnKeyFrameLookup(Actor2DKeyFrameData*, std::int32_t) {}
    virtual void LookupKeyFrame(std::int32_t motion, std::int32_t takeIndex, std::int32_t keyFrameIndex,
                                std::int32_t argument);
    virtual D3DXMATRIX* GetWorldTransform() { return &world_; }
    virtual std::int32_t GetFrameTotal();

    GX4::TextureHandle* GetTexture() override;
    GX4::TextureHandle* GetTexture2() override { return GetEmptyTexture(); }
    GX4::TextureHandle* GetTexture0() override { return GetEmptyTexture(); }
    GX4::TextureHandle* GetTexture3() override { return GetEmptyTexture(); }
    static GX4::TextureHandle* GetEmptyTexture();

    // Takes the set (null keeps the current one) and re-finds the current motion in it.
    void Init(const std::shared_ptr<AnimationSet2D>& set);
    const std::shared_ptr<AnimationSet2D>& Set() const { return set_; }
    Actor2DTakeData* Take() const { return take_; }
    std::int32_t TakeTime() const { return takeTime_; }
    const std::vector<IAnimationLayerController*>& LayerControllers() const { return layerControllers_; }
    const btTransform& BodyTransform() const { return bodyTransform_; }
    const btTransform& RotatedTransform() const { return rotatedTransform_; }

    static void RegisterScript(Sqrat::Table& table);

protected:
    // Init took another set: pointers into the old one must go.
    virtual void OnSetChanged() {}
    // The first layer of a key frame when it is a plain sprite layer, else null.
    static SpriteLayerData* FirstSpriteLayer(Actor2DKeyFrameData* keyFrame);
    void ReleaseLayerControllers();
    void DrawLayers(const D3DXMATRIX& world);

    struct DrawSnapshot {
        Actor2DKeyFrameData* keyFrame = nullptr;
        D3DXMATRIX world;
        float color[4] = {1, 1, 1, 1};
        std::int32_t filter = 1;
    };

    std::shared_ptr<AnimationSet2D> set_;
    Actor2DTakeData* take_ = nullptr;
    std::vector<IAnimationLayerController*> layerControllers_;
    std::vector<IAnimationLayerController*> spareControllers_;  // reused array, no per-frame allocation
    std::int32_t frameCounter_ = 0;
    std::int32_t takeTime_ = 0;
    std::int32_t speed_ = 100;
    Actor2DKeyFrameData* keyFrameData_ = nullptr;
    D3DXMATRIX world_;
    float color_[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    std::int32_t filter_ = 1;
    DrawSnapshot drawn_;
    DiffuseColorParameter diffuse_;
    btTransform bodyTransform_ = btTransform::getIdentity();
    btTransform rotatedTransform_ = btTransform::getIdentity();
    btMatrix3x3 collisionRotation_ = btMatrix3x3::getIdentity();
    btVector3 collisionScaling_{1, 1, 1};
    // The two transforms above changed since the entries' world transforms were last computed.
    // They change only through SetCollisionTransform and SetCollisionRotation.
    bool collisionMoved_ = false;

private:
    // True when the key frame being applied has the same boxes (bit for bit) as the one the
    // entries were last rebuilt from, with the same counts in use.
    bool EntriesHoldTheseBoxes() const;

    // The key frame (of boxesTake_) whose boxes the entries hold at the current scaling; null
    // when unknown.
    const Actor2DTakeData* boxesTake_ = nullptr;
    const Actor2DKeyFrameData* boxesFrame_ = nullptr;
    // Some entry in use may have worldStale set.
    bool entriesStale_ = true;
    void RebuildEntries(Entries& entries, std::int32_t& count, const std::vector<struct KeyFrameBox>& boxes,
                        const btTransform* transform);
    void RescaleEntries(Entries& entries, std::int32_t count, const std::vector<struct KeyFrameBox>& boxes);
    // The controller for a sprite or mask layer in slot of the key frame being applied.
    template <class Controller, class Layer>
    IAnimationLayerController* ReuseOrMake(std::size_t slot, Layer* layer);
};

}  // namespace Orrery
