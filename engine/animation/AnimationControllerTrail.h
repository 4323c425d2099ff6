#pragma once

#include <cstdint>

#include "engine/animation/AnimationController2D.h"
#include "platform/graphics/sprite/TrailSprite.h"

namespace Orrery {

class SpriteLayerData;

// A 2D controller shown as a ribbon through the positions its world matrix passed, textured
// with the current key frame's first layer when that is a sprite layer. One point a moved world
// matrix, at most `length` of them; no collision entries. Game thread.
class AnimationControllerTrail : public AnimationController2D {
public:
    explicit AnimationControllerTrail(HSQUIRRELVM v, Actor2D* owner = nullptr);
    ~AnimationControllerTrail() override;

    bool SetKeyFrame(std::int32_t index) override;
    void RebuildCollision() override {}
    void ClearCollision() override {}
    void UpdateCollisionTransforms() override {}
    void SetWorldTransform(const D3DXMATRIX* matrix) override;
    void Draw() override;

    GX4::TrailSprite trail;
    SpriteLayerData* layer = nullptr;
    std::int32_t length = 0;
    std::int32_t width = 0;

    static void RegisterScript(Sqrat::Table& table);

protected:
    void OnSetChanged() override { layer = nullptr; }
};

}  // namespace Orrery
