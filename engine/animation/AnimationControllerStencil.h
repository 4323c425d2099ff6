#pragma once

#include <cstdint>
#include <memory>

#include "engine/animation/AnimationController2D.h"

namespace Orrery {

// A 2D controller that either writes a fresh stencil value where it draws (write mode) or draws
// only where its target's value is not (test mode), so it hides behind the target's picture
// of the same frame. The target is held weakly and may die first. Game thread.
class AnimationControllerStencil : public AnimationController2D {
public:
    explicit AnimationControllerStencil(HSQUIRRELVM v, Actor2D* owner = nullptr);
    ~AnimationControllerStencil() override;

    void Draw() override;

    // The value the next write-mode draw takes: 1 to 255, then 1 again, never 0.
    static std::uint8_t NextStencilValue();

    std::weak_ptr<AnimationControllerBase> target;
    bool write = false;

    static void RegisterScript(Sqrat::Table& table);

private:
    static std::uint8_t counter_;
};

}  // namespace Orrery
