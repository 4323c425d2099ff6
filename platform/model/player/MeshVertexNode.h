#pragma once

#include "platform/graphics/GraphicsResources.h"
#include "platform/graphics/effect/D3DXEffect.h"
#include "platform/graphics/sprite/IRender.h"
#include "platform/model/player/MeshPlayerNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GX4 {

class IMaterial;
class MeshVertex;

// A mesh player node that draws its mesh node's geometry, one draw call per subset, through a
// pass of the graphics context's effect.
class MeshVertexNode : public MeshPlayerNode, public IRender {
public:
    static constexpr std::uint32_t kInputLayout = 2;
    static constexpr std::uint32_t kPass = 1;

    // Takes the effect and the input layout; finds the parameters it sets by their semantics.
    void Attach(std::shared_ptr<D3D9Effect::Resource> nodeEffect,
                std::shared_ptr<D3D9InputLayout::Resource> layout, std::uint32_t nodePass);

    // Sets the layout, binds the geometry and draws every subset with its material's texture.
    virtual void Draw();

    // World = the node matrix (times parent): one pass of the effect around Draw.
    void Render() override;
    void RenderWithTransform(const D3DXMATRIX* parent) override;

    std::shared_ptr<D3D9InputLayout::Resource> inputLayout;
    std::shared_ptr<D3D9Effect::Resource> effect;
    std::uint32_t pass = kPass;
    std::vector<IMaterial*> materials;  // one per subset; null for a subset without material

protected:
    // Draw's body; skinned drawing also sets the palette and binds the blend data.
    void DrawSubsets(bool skinned, const D3DXMATRIX* palette, std::uint32_t boneCount);
    const MeshVertex* Geometry() const;

private:
    void RenderWorld(const D3DXMATRIX& world);

    D3DXHANDLE world_ = nullptr;
    D3DXHANDLE textureDiffuse0_ = nullptr;
    D3DXHANDLE transformArray_ = nullptr;
};

}  // namespace GX4
