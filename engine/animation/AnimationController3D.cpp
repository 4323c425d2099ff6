/*
 * Plays one motion of a shared 3D animation set. SetMotion looks up the set's entry for the
 * motion, rebuilds the take player from the entry's take, and then builds the mesh player on top
 * of that take player. Update advances a float frame counter and the take player, then refreshes
 * the take player's matrices before the mesh player's, because the mesh is posed from the take.
 * The world matrix is copied into the controller, the take player and the mesh player. Drawing is
 * handed to the mesh player.
 */
#include "engine/animation/AnimationController3D.h"

#include <algorithm>

#include "engine/animation/AnimationController2D.h"

namespace Orrery {

AnimationController3D::AnimationController3D(HSQUIRRELVM v, Actor2D* controllerOwner,
                                             std::shared_ptr<AnimationSet3D> set)
    : CountingController(controllerOwner), set_(std::move(set))
{
    // The world matrix is identity until SetWorldTransform gives one.
    D3DXMatrixIdentity(&world_);
    AttachSystem(v);
}

AnimationController3D::~AnimationController3D()
{
    // The mesh player points into the take player: it goes first.
    meshPlayer_.Build(nullptr, nullptr);
    takePlayer_.Clear();
    set_.reset();
    materials_.clear();
}

void AnimationController3D::SetAnimationSet(const std::shared_ptr<AnimationSet3D>& set)
{
    if (set)
        set_ = set;
}

void AnimationController3D::SetMaterialByName(const std::string& name,
                                              const std::shared_ptr<AnimationController2D>& material)
{
    if (!material)
        return;
    meshPlayer_.SetMaterialByName(name.c_str(), material.get());
    if (std::find(materials_.begin(), materials_.end(), material) == materials_.end())
        materials_.push_back(material);
}

bool AnimationController3D::SetMotion(std::int32_t newMotion, std::int32_t take)
{
    // A missing set or an unknown motion yields nullopt, so the call answers false and leaves
    // motion, entry and players as they were.
    std::optional<AnimationSet3D::Entry> found = set_ ? set_->Find(newMotion) : std::nullopt;
    if (!found)
        return false;
    motion = newMotion;
    entry_ = std::move(*found);
    if (entry_.take) {
        // The mesh player must not keep nodes of the take player's old build.
        meshPlayer_.Build(nullptr, nullptr);
        takePlayer_.Clear();
        takePlayer_.AddTake(entry_.take);
        takePlayer_.Build();
        // The caller's take index is selected only after Build, and the mesh player is built last
        // so that it binds to the freshly built nodes.
        takePlayer_.SetTake(take, "", false);
        meshPlayer_.Build(entry_.mesh, &takePlayer_);
    } else {
        meshPlayer_.Build(entry_.mesh, nullptr);
    }
    return true;
}

bool AnimationController3D::SetTake(std::int32_t take)
{
    // Without a take there is nothing to switch, yet the call still answers true.
    if (entry_.take)
        takePlayer_.SetNodeTake(take, "");
    return true;
}

void AnimationController3D::SetWorldTransform(const D3DXMATRIX* matrix)
{
    // matrix is dereferenced and must not be null.
    world_ = *matrix;
    takePlayer_.world = *matrix;
    meshPlayer_.SetTransform(matrix);
}

void AnimationController3D::Update()
{
    // At speed 100 the counter gains 1.0 per Update; at 250 it gains 2.5.
    frame_ += static_cast<float>(speed_) * 0.01f;
    // Take frames are sixteenths of an update; the take player cannot run backwards, so a
    // negative speed holds the pose.
    const std::int32_t advance = speed_ * 16 / 100;
    takePlayer_.Advance(advance > 0 ? static_cast<std::uint32_t>(advance) : 0u);
    takePlayer_.UpdateMatrices();
    meshPlayer_.UpdateMatrices();
}

void AnimationController3D::DrawTransformed(const D3DXMATRIX* matrix)
{
    meshPlayer_.RenderWithTransform(matrix);
}

void AnimationController3D::Draw()
{
    meshPlayer_.Render();
}

}  // namespace Orrery
