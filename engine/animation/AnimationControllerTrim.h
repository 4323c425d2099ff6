#pragma once

#include "engine/animation/AnimationController2D.h"
#include "platform/graphics/sprite/Sprite.h"

namespace Orrery {

// A 2D controller that shows a script-chosen rectangle of the current key frame's first sprite
// layer's texture through a sprite of its own; the rectangle is read at every draw. Game
// thread.
class AnimationControllerTrim : public AnimationController2D {
public:
    explicit AnimationControllerTrim(HSQUIRRELVM v, Actor2D* owner = nullptr);
    ~AnimationControllerTrim() override;

    bool SetKeyFrame(std::int32_t index) override;
    void Draw() override;

    SpriteLayerData* layer = nullptr;
    GX4::Sprite sprite;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;

    static void RegisterScript(Sqrat::Table& table);

protected:
    void OnSetChanged() override { layer = nullptr; }
};

}  // namespace Orrery
