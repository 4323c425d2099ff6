/*
 * Implements a mesh layout filled by scripts. Resize sizes the lists, and SetElement and
 * GetElement read and write them after InRange checks the index. Update turns the index slots into
 * a fresh shared vertex array using the owner's world position, and Render draws that array with
 * the owner's image. SetOwner must come first, since Update and Render fail without a living
 * owner. Only the declared properties go through Save and Load.
 */
#include "zan/view/IFSMeshLayout.h"

#include <algorithm>

#include "zan/core/resource/ImageResource.h"
#include "zan/core/serial/Record.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/view/LayoutDrawStates.h"
#include "zan/core/document/LayoutValues.h"
#include "zan/core/document/Layer.h"

namespace Zan {

namespace {

constexpr DWORD kScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kPipelineVertexFormat = D3DFVF_XYZW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace

void IFSMeshLayout::DeclareProperties(TMemBinder<IFSMeshLayout>& properties)
{
    DeclarePlacementProperties(properties);
    properties.AddProperty<bool>("use_rhw", &IFSMeshLayout::use_rhw);
}

IFSMeshLayout::~IFSMeshLayout()
{
    // Only a living owner can hold aliases. The range from this to this plus sizeof covers every
    // property field of the layout.
    if (std::shared_ptr<Layer> owner = owner_.lock())
        owner->ForgetAliasesInto(this, sizeof *this);
}

bool IFSMeshLayout::Save(IFileIO* stream) { return stream != nullptr && WritePropertyRecord(stream, this); }

bool IFSMeshLayout::Load(IFileIO* stream, int version)
{
    // Any version other than 1 is refused before the stream is read.
    return stream != nullptr && version == 1 && ReadPropertyRecord(stream, this);
}

std::shared_ptr<LayerLayout> IFSMeshLayout::Clone()
{
    try {
        // The copy shares the const vertex and index arrays through its shared_ptr members. It
        // also copies the lists and properties.
        auto clone = std::make_shared<IFSMeshLayout>(*this);
        // The source's script tables name the source; the clone gets its own when bound.
        clone->memberTables_ = {};
        return clone;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HRESULT IFSMeshLayout::SetOwner(const std::shared_ptr<Layer>& owner)
{
    // A null owner is refused and the previous owner is kept. The layout holds the owner weakly,
    // so it never keeps the layer alive.
    if (!owner)
        return E_FAIL;
    owner_ = owner;
    return S_OK;
}

bool IFSMeshLayout::Resize(std::int64_t vertexCount, std::int64_t indexCount)
{
    // For example, Resize(4, 6) gives 4 positions and 6 index slots. Texture coordinates and
    // colours belong to slots, so they follow the index count. Shrinking drops the tail, and the
    // counts are refreshed at once, before the next Update.
    if (vertexCount < 0 || indexCount < 0 || vertexCount > kMaxCount || indexCount > kMaxCount)
        return false;
    positions_.resize(static_cast<std::size_t>(vertexCount));
    indices_.resize(static_cast<std::size_t>(indexCount), 0u);
    texCoords_.resize(static_cast<std::size_t>(indexCount));
    colours_.resize(static_cast<std::size_t>(indexCount), 0xFFFFFFFFu);
    vertexCount_ = static_cast<int>(positions_.size());
    indexCount_ = static_cast<int>(indices_.size());
    return true;
}

bool IFSMeshLayout::InRange(Member member, std::int64_t i) const
{
    // This relies on kX, kY and kZ being the first members. A negative i is rejected before the
    // unsigned cast.
    const std::size_t count = member <= kZ ? positions_.size() : indices_.size();
    return i >= 0 && static_cast<std::uint64_t>(i) < count;
}

double IFSMeshLayout::GetElement(Member member, std::size_t i) const
{
    // No bounds check is done here, so callers test InRange first. Any uint32 colour or index fits
    // exactly in a double.
    switch (member) {
    case kX: return positions_[i].x;
    case kY: return positions_[i].y;
    case kZ: return positions_[i].z;
    case kU: return texCoords_[i].u;
    case kV: return texCoords_[i].v;
    case kDiffuse: return colours_[i];
    case kIndex: return indices_[i];
    case kMemberCount: break;
    }
    return 0.0;
}

void IFSMeshLayout::SetElement(Member member, std::int64_t i, double value, std::int64_t integer)
{
    if (!InRange(member, i))
        return;
    const auto at = static_cast<std::size_t>(i);
    // Colours and indices take the integer argument, so large values are not rounded through
    // float. Its low 32 bits are kept: -1 becomes 0xFFFFFFFF, and 0x100000005 becomes 5.
    const auto low32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(integer));
    switch (member) {
    case kX: positions_[at].x = static_cast<float>(value); break;
    case kY: positions_[at].y = static_cast<float>(value); break;
    case kZ: positions_[at].z = static_cast<float>(value); break;
    case kU: texCoords_[at].u = static_cast<float>(value); break;
    case kV: texCoords_[at].v = static_cast<float>(value); break;
    case kDiffuse: colours_[at] = low32; break;
    case kIndex: indices_[at] = low32; break;
    case kMemberCount: break;
    }
}

HRESULT IFSMeshLayout::Update()
{
    std::shared_ptr<Layer> owner = owner_.lock();
    // The checks run in order: a missing owner fails, a hidden owner succeeds without rebuilding
    // (the last array stays), and a missing resource fails.
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    if (!owner->resource)
        return E_FAIL;
    owner->GetWorldPosition(&worldX_, &worldY_, &worldZ_);
    try {
        // There is one vertex per index slot, drawn as an unindexed list. Indices {0, 1, 2, 2, 1,
        // 3} over 4 positions give 6 vertices and 2 triangles. The new arrays replace the old ones
        // only after all of them are built, so a bad_alloc keeps the previous array.
        auto vertices = std::make_shared<std::vector<FVF_VERTEX>>(indices_.size());
        auto indexCopy = std::make_shared<std::vector<std::uint32_t>>(indices_);
        for (std::size_t i = 0; i < indices_.size(); ++i) {
            // An index naming no position takes the origin.
            const Position position = indices_[i] < positions_.size() ? positions_[indices_[i]] : Position{};
            (*vertices)[i] = FVF_VERTEX{position.x,       position.y,       position.z, 1.0f,
                                        colours_[i], texCoords_[i].u, texCoords_[i].v};
        }
        vertexArray_ = std::move(vertices);
        indexCopy_ = std::move(indexCopy);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    vertexCount_ = static_cast<int>(positions_.size());
    indexCount_ = static_cast<int>(indices_.size());
    return S_OK;
}

HRESULT IFSMeshLayout::Render(float x, float y)
{
    std::shared_ptr<Layer> owner = owner_.lock();
    if (!owner)
        return E_FAIL;
    if (!owner->visible)
        return S_OK;
    // Nested documents' pictures are image resources as well.
    auto* image = dynamic_cast<ImageResource*>(owner->resource.get());
    IGraphics* graphics = GraphicsInstance();
    auto* graphics3D = dynamic_cast<IGraphics3D*>(graphics);
    // The owner's resource must be an ImageResource, and the graphics object must also offer 3D
    // projection offsets.
    if (image == nullptr || graphics == nullptr || graphics3D == nullptr)
        return E_FAIL;

    // Lighting is switched off, and the states stay applied until the function returns, after the
    // texture has been unbound.
    const LayoutDrawStates states(*graphics, textureFilter, true);

    float offsetX = 0.0f, offsetY = 0.0f;
    graphics3D->GetProjectionOffset(&offsetX, &offsetY);
    // The projection offset is shifted by the world position plus (x, y) for this draw and put
    // back before returning, on every path past this point.
    graphics3D->SetProjectionOffset(offsetX + worldX_ + x, offsetY + worldY_ + y);
    graphics->SetAlphaState(true, false);
    // The layout always draws alpha-blended; its blend property is kept for scripts only.
    graphics->SetBlendMode(1);

    HRESULT result = S_OK;
    // With fewer than 3 slots, no texture is bound and nothing is drawn.
    if (indexCount_ >= 3) {
        static const TextureHandle kNoTexture;
        graphics->SetTexture(image->texture, 0);
        if (vertexArray_ && !vertexArray_->empty()) {
            // Moved in a copy, so a second draw before the next update lands in the same place.
            std::vector<FVF_VERTEX> moved;
            const std::vector<FVF_VERTEX>* drawn = vertexArray_.get();
            // With use_rhw, a copy is moved by (x, y) plus the world position, and z by the world
            // depth. Otherwise the unmoved array is drawn, and only the projection offset places
            // it.
            if (use_rhw) {
                try {
                    moved = *vertexArray_;
                } catch (const std::bad_alloc&) {
                    result = E_FAIL;
                }
                for (FVF_VERTEX& vertex : moved) {
                    vertex.x += x + worldX_;
                    vertex.y += y + worldY_;
                    vertex.z += worldZ_;
                }
                drawn = &moved;
            }
            // The array holds as many vertices as index slots at the last update.
            const UINT triangles = static_cast<UINT>(std::min<std::size_t>(indexCount_, drawn->size()) / 3);
            if (result == S_OK && triangles > 0)
                graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, drawn->data(), sizeof(FVF_VERTEX),
                                          use_rhw ? kScreenVertexFormat : kPipelineVertexFormat);
        }
        // The empty handle is static, so every unbind uses the same one.
        graphics->SetTexture(kNoTexture, 0);
    }

    graphics3D->SetProjectionOffset(offsetX, offsetY);
    return result;
}

}  // namespace Zan
