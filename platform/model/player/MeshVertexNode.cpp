/*
 * Draws one geometry node through the context's effect. Attach stores the effect, layout and pass
 * and looks up the parameter handles. Render and RenderWithTransform set the world matrix and open
 * the chosen pass. DrawSubsets then binds the streams and issues one indexed draw per subset with
 * that subset's texture. SkinMeshNode reuses DrawSubsets with a bone palette.
 */
#include "platform/model/player/MeshVertexNode.h"

#include "host/d3d9/IDirect3DTexture9.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/model/IMaterial.h"
#include "platform/model/MeshNode.h"

namespace GX4 {

void MeshVertexNode::Attach(std::shared_ptr<D3D9Effect::Resource> nodeEffect,
                            std::shared_ptr<D3D9InputLayout::Resource> layout, std::uint32_t nodePass)
{
    effect = std::move(nodeEffect);
    inputLayout = std::move(layout);
    pass = nodePass;
    ID3DXEffect* fx = effect ? effect->effect : nullptr;
    // With no effect the handles stay null, and every later render returns at once.
    if (fx == nullptr)
        return;
    world_ = fx->GetParameterBySemantic(nullptr, "World");
    textureDiffuse0_ = fx->GetParameterBySemantic(nullptr, "TextureDiffuse0");
    transformArray_ = fx->GetParameterBySemantic(nullptr, "TransformArray");
}

const MeshVertex* MeshVertexNode::Geometry() const
{
    return source != nullptr ? source->geometry.get() : nullptr;
}

void MeshVertexNode::Render()
{
    RenderWorld(matrix);
}

void MeshVertexNode::RenderWithTransform(const D3DXMATRIX* parent)
{
    D3DXMATRIX world;
    // The node matrix comes first and the parent second, so the parent transform is applied on top
    // of the node's world placement.
    D3DXMatrixMultiply(&world, &matrix, parent);
    RenderWorld(world);
}

void MeshVertexNode::RenderWorld(const D3DXMATRIX& world)
{
    ID3DXEffect* fx = effect ? effect->effect : nullptr;
    if (fx == nullptr)
        return;
    fx->SetMatrix(world_, &world);
    UINT passes = 0;
    // Effect state is neither saved nor restored around the pass. A pass index beyond the
    // technique's count draws nothing, but End is still called.
    if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE)))
        return;
    if (pass < passes && SUCCEEDED(fx->BeginPass(pass))) {
        Draw();
        fx->EndPass();
    }
    fx->End();
}

void MeshVertexNode::Draw()
{
    DrawSubsets(false, nullptr, 0);
}

void MeshVertexNode::DrawSubsets(bool skinned, const D3DXMATRIX* palette, std::uint32_t boneCount)
{
    auto* geometry = const_cast<MeshVertex*>(Geometry());
    if (geometry == nullptr || geometry->graphics == nullptr)
        return;
    const auto& context = *geometry->graphics->GetContext();
    ID3DXEffect* fx = effect ? effect->effect : nullptr;
    if (!context || fx == nullptr)
        return;
    // The layout is set before the emptiness checks, so geometry that draws nothing still changes
    // the context's layout.
    context->SetInputLayout(&inputLayout);
    if (geometry->materialNames.empty())
        return;
    // A stream shorter than the vertices a draw names would be read past its end.
    if (!geometry->CanDraw(skinned))
        return;
    if (skinned && boneCount != 0)
        fx->SetMatrixArray(transformArray_, palette, boneCount);
    geometry->SetIndexBuffer();
    geometry->SetPositionStream(0, 0);
    geometry->SetTexcoordStream(1, 0);
    if (skinned)
        geometry->SetSkinStream(2, 0);
    for (std::size_t i = 0; i < geometry->subsets.size(); ++i) {
        const MeshSubset& subset = geometry->subsets[i];
        // A subset past the end of the materials list, or with a null material, draws with a null
        // texture.
        IMaterial* material = i < materials.size() ? materials[i] : nullptr;
        IDirect3DTexture9* texture = material != nullptr ? material->GetTexture()->resource->Get() : nullptr;
        fx->SetTexture(textureDiffuse0_, texture);
        // CommitChanges is needed because the texture changes after the pass has already begun.
        fx->CommitChanges();
        context->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, subset.minVertexIndex, subset.vertexCount,
                                      subset.startIndex, subset.triangleCount);
    }
}

}  // namespace GX4
