#pragma once

#include <squirrel.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/CountingController.h"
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
class AnimationController3D : public CountingController {
public:
    explicit AnimationController3D(HSQUIRRELVM v, Actor2D* owner = nullptr,
                                   std::shared_ptr<AnimationSet3D> set = nullptr);
    ~AnimationController3D() override;

    bool SetMotion(std::int32_t motion, std::int32_t take) override;
    bool SetTake(std::int32_t take) override;
    void SetWorldTransform(const D3DXMATRIX* matrix) override;
    void Update() override;
    void PrepareDraw() override {}
    void DrawTransformed(const D3DXMATRIX* matrix) override;
    void Draw() override;

    // Shares set (null keeps the current one).
    void SetAnimationSet(const std::shared_ptr<AnimationSet3D>& set);
    // Subsets of the named material show the controller's current picture; the controller is
    // kept alive while the mesh player may draw with it.
    void SetMaterialByName(const std::string& name, const std::shared_ptr<AnimationController2D>& material);
    GX4::MeshPlayer& MeshPlayer() { return meshPlayer_; }
    GX4::TakePlayer& TakePlayer() { return takePlayer_; }

    static void RegisterScript(Sqrat::Table& table);

private:
    std::shared_ptr<AnimationSet3D> set_;
    AnimationSet3D::Entry entry_;
    GX4::MeshPlayer meshPlayer_;
    GX4::TakePlayer takePlayer_;
    D3DXMATRIX world_;
    std::vector<std::shared_ptr<AnimationController2D>> materials_;
};

}  // namespace Orrery
