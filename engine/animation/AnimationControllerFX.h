#pragma once

#include <squirrel.h>

#include <memory>

#include "engine/animation/CountingController.h"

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
class AnimationControllerFX : public CountingController {
public:
    explicit AnimationControllerFX(HSQUIRRELVM v, Actor2D* owner = nullptr,
                                   std::shared_ptr<AnimationSetFX> set = nullptr);
    ~AnimationControllerFX() override;

    bool SetMotion(std::int32_t motion, std::int32_t start) override;
    bool SetTake(std::int32_t) override { return true; }
    void SetWorldTransform(const D3DXMATRIX* matrix) override;
    void Update() override;
    void PrepareDraw() override;
    void DrawTransformed(const D3DXMATRIX* matrix) override;
    void Draw() override;

    // Shares set (null keeps the current one); an effect already made stays.
    void Init(const std::shared_ptr<AnimationSetFX>& set);
    const std::shared_ptr<AnimationSetFX>& Set() const { return set_; }
    const std::shared_ptr<IFXEffect>& Effect() const { return effect_; }

    static void RegisterScript(Sqrat::Table& table);

private:
    std::shared_ptr<AnimationSetFX> set_;
    std::shared_ptr<IFXEffect> effect_;
};

}  // namespace Orrery
