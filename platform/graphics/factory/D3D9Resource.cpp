/*
 * Creates Direct3D 9 buffers, textures, effects and vertex declarations on the device given to
 * Initialize, wrapping each raw object in a shared resource. Initialize must come first: it takes
 * its own reference on the device, registers Lost and Restore with the device, picks the texture
 * size rule from the device caps and sets up the shared effect parameters with a pixel-to-clip
 * projection. Create calls tolerate a missing device or a failed creation by returning a wrapper
 * around null or a null pointer. Render textures live in the default pool, so they are remembered
 * weakly, emptied on Lost and recreated with the same format and size on Restore.
 */
#include "platform/graphics/factory/D3D9Resource.h"

#include <algorithm>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/D3D9InputLayout.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/RestoreCallback.h"
#include "platform/graphics/TextureResource.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/image/MemberBytes.h"

namespace GX4 {

namespace {

// indexBits equal to this selects 16-bit indices; every other value, 32 included, selects 32-bit
// ones.
constexpr std::uint32_t kSixteenBitIndices = 16;
constexpr float kPixelCentre = -0.5f;
constexpr float kDepthScale = 0.001f;
constexpr float kDepthOffset = 0.5f;

// The smallest power of two that is at least value; 1 for 0 and 1.
std::uint32_t PowerOfTwoAtLeast(std::uint32_t value)
{
    std::uint32_t power = 1;
    // The cap at 2^31 keeps the shift from overflowing; e.g. 300 gives 512, while any value above
    // 2^31 gets 2^31.
    while (power < value && power < 0x80000000u) {
        power <<= 1;
    }
    return power;
}

TextureHandle WrapTexture(IDirect3DTexture9* texture)
{
    // Wraps the raw texture, null on failure, in a shared resource; Graphics::Owned later sets the
    // handle's graphics.
    return TextureHandle{std::make_shared<TextureResource<IDirect3DTexture9>>(texture), nullptr};
}

}  // namespace

D3D9Resource::D3D9Resource() = default;

D3D9Resource::~D3D9Resource() { Finalize(); }

// e.g. a 300 x 100 request becomes 512 x 512 with both caps, 512 x 128 with POW2 alone, 300 x 300
// with SQUAREONLY alone, and stays 300 x 100 with neither.
D3D9Resource::SizeAdjuster D3D9Resource::ChooseSizeAdjuster(DWORD textureCaps)
{
    const bool powerOfTwo = (textureCaps & D3DPTEXTURECAPS_POW2) != 0;
    const bool square = (textureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    if (powerOfTwo && square) {
        return [](std::uint32_t& width, std::uint32_t& height) {
            width = height = std::max(PowerOfTwoAtLeast(width), PowerOfTwoAtLeast(height));
        };
    }
    if (powerOfTwo) {
        return [](std::uint32_t& width, std::uint32_t& height) {
            width = PowerOfTwoAtLeast(width);
            height = PowerOfTwoAtLeast(height);
        };
    }
    if (square) {
        return [](std::uint32_t& width, std::uint32_t& height) { width = height = std::max(width, height); };
    }
    return [](std::uint32_t&, std::uint32_t&) {};
}

void D3D9Resource::Initialize(const std::shared_ptr<ID3D9Device>& device)
{
    if (!device) {
        return;
    }
    device_ = device;
    // The device may hand back null; this AddRef is balanced by the Release in Finalize.
    d3dDevice_ = device->GetDevice();
    if (d3dDevice_) {
        d3dDevice_->AddRef();
    }
    // Both callbacks capture this; Finalize drops restoreCallback_ before it releases anything
    // else.
    restoreCallback_ = device->CreateRestoreCallback([this] { Lost(); }, [this] { Restore(); });

    // Without a device the caps stay zero-filled, so TextureCaps 0 selects the size rule that
    // changes nothing.
    D3DCAPS9 caps{};
    if (d3dDevice_) {
        d3dDevice_->GetDeviceCaps(&caps);
    }
    sizeAdjuster_ = ChooseSizeAdjuster(caps.TextureCaps);

    effectShared_ = D3D9Effect::CreateSharedParameters(d3dDevice_);

    std::int32_t width = 0;
    std::int32_t height = 0;
    device->GetScreenSize(&width, &height);
    // Pixel (x, y) at depth z goes to (2(x - 0.5) / w - 1, 1 - 2(y - 0.5) / h, 0.001 z + 0.5).
    D3DXMATRIX toCentre;
    D3DXMATRIX scaling;
    D3DXMATRIX toClip;
    D3DXMatrixTranslation(&toCentre, kPixelCentre, kPixelCentre, 0.0f);
    // The negative y scale makes screen y grow downward; e.g. on 640 x 480, pixel (320.5, 240.5)
    // at z 0 maps to (0, 0, 0.5).
    D3DXMatrixScaling(&scaling, 2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), kDepthScale);
    D3DXMatrixTranslation(&toClip, -1.0f, 1.0f, kDepthOffset);
    // Row-vector matrices apply left to right: half-pixel shift, then scale, then the move into
    // clip space.
    const D3DXMATRIX viewProjection = toCentre * scaling * toClip;
    // Only when the shared setup produced a default effect; colorDiffuse0 starts as opaque white.
    if (ID3DXEffect* effect = effectShared_->defaultEffect) {
        effect->SetMatrix(effectShared_->viewProjection, &viewProjection);
        const D3DXVECTOR4 white{1.0f, 1.0f, 1.0f, 1.0f};
        effect->SetVector(effectShared_->colorDiffuse0, &white);
    }
}

void D3D9Resource::Finalize()
{
    // The lost and restore callbacks go first, before the members they touch are released.
    restoreCallback_.reset();
    // Effects still held elsewhere keep the pool alive through their own reference.
    effectShared_.reset();
    if (d3dDevice_) {
        d3dDevice_->Release();
        d3dDevice_ = nullptr;
    }
    device_.reset();
}

std::shared_ptr<ComResource<IDirect3DIndexBuffer9>> D3D9Resource::CreateIndexBuffer(std::uint32_t length,
                                                                                    std::uint32_t indexBits)
{
    IDirect3DIndexBuffer9* buffer = nullptr;
    const D3DFORMAT format = indexBits == kSixteenBitIndices ? D3DFMT_INDEX16 : D3DFMT_INDEX32;
    // Managed pool: Direct3D keeps a system-memory copy, so these buffers need no handling in Lost
    // and Restore.
    if (!d3dDevice_ || FAILED(d3dDevice_->CreateIndexBuffer(length, 0, format, D3DPOOL_MANAGED, &buffer, nullptr))) {
        buffer = nullptr;
    }
    if (buffer) {
        // PreLoad moves the managed resource into video memory now rather than at first use.
        buffer->PreLoad();
    }
    return std::make_shared<ComResource<IDirect3DIndexBuffer9>>(buffer);
}

std::shared_ptr<ComResource<IDirect3DVertexBuffer9>> D3D9Resource::CreateVertexBuffer(std::uint32_t length)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // FVF 0 makes a non-FVF buffer, which a vertex declaration describes at draw time.
    if (!d3dDevice_ || FAILED(d3dDevice_->CreateVertexBuffer(length, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr))) {
        buffer = nullptr;
    }
    if (buffer) {
        buffer->PreLoad();
    }
    return std::make_shared<ComResource<IDirect3DVertexBuffer9>>(buffer);
}

TextureHandle D3D9Resource::CreateRenderTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format)
{
    // The size is adjusted before creation, so the width and height recorded below, and reused on
    // Restore, are the adjusted ones.
    if (sizeAdjuster_) {
        sizeAdjuster_(width, height);
    }
    IDirect3DTexture9* texture = nullptr;
    // Render targets must be in the default pool, which is why these textures are tracked and
    // rebuilt after device loss.
    if (!d3dDevice_ || FAILED(d3dDevice_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format,
                                                        D3DPOOL_DEFAULT, &texture, nullptr)) ||
        !texture) {
        return WrapTexture(nullptr);
    }
    TextureHandle handle = WrapTexture(texture);
    std::lock_guard lock(renderTexturesMutex_);
    // Entries whose last handle is gone are pruned here as well as in Lost and Restore, so the
    // list does not grow with discarded textures.
    std::erase_if(renderTextures_, [](const RenderTextureEntry& entry) { return entry.resource.expired(); });
    renderTextures_.push_back(RenderTextureEntry{handle.resource, format, width, height});
    return handle;
}

TextureHandle D3D9Resource::CreateTexture(std::uint32_t width, std::uint32_t height, D3DFORMAT format)
{
    IDirect3DTexture9* texture = nullptr;
    // Managed pool with one mip level and no usage flags; not tracked, as Direct3D restores
    // managed textures itself.
    if (!d3dDevice_ ||
        FAILED(d3dDevice_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr))) {
        texture = nullptr;
    }
    return WrapTexture(texture);
}

std::shared_ptr<D3D9Effect::Resource> D3D9Resource::CreateEffect(const void* data, std::uint32_t length)
{
    // Both come from Initialize with a device; without either, null is returned.
    if (!d3dDevice_ || !effectShared_) {
        return nullptr;
    }
    ID3DXEffect* effect = nullptr;
    // Made in the shared pool so this effect's shared parameters hold the same values as every
    // other effect of this factory.
    if (FAILED(D3DXCreateEffect(d3dDevice_, data, length, 0, effectShared_->pool, &effect))) {
        return nullptr;
    }
    return std::make_shared<D3D9Effect::Resource>(effect, effectShared_);
}

std::shared_ptr<D3D9Effect::Resource> D3D9Resource::CreateEffectFromFile(const char* path)
{
    std::vector<std::uint8_t> bytes;
    // A null path or an unreadable file gives null, as a failed creation does.
    if (!path || !ReadFileBytes(path, nullptr, bytes)) {
        return nullptr;
    }
    return CreateEffect(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::shared_ptr<D3D9InputLayout::Resource> D3D9Resource::CreateInputLayout(const D3DVERTEXELEMENT9* elements)
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (!d3dDevice_ || FAILED(d3dDevice_->CreateVertexDeclaration(elements, &declaration))) {
        declaration = nullptr;
    }
    return std::make_shared<D3D9InputLayout::Resource>(declaration);
}

void D3D9Resource::Lost()
{
    // Clears the four shared diffuse textures so the pool holds no texture reference while the
    // device is lost.
    if (effectShared_ && effectShared_->defaultEffect) {
        ID3DXEffect* effect = effectShared_->defaultEffect;
        effect->SetTexture(effectShared_->textureDiffuse0, nullptr);
        effect->SetTexture(effectShared_->textureDiffuse1, nullptr);
        effect->SetTexture(effectShared_->textureDiffuse2, nullptr);
        effect->SetTexture(effectShared_->textureDiffuse3, nullptr);
    }
    std::lock_guard lock(renderTexturesMutex_);
    // Each live entry's texture is reset to null while its size and format are kept for Restore;
    // entries whose handle is gone are removed.
    std::erase_if(renderTextures_, [](const RenderTextureEntry& entry) {
        const auto resource = entry.resource.lock();
        if (resource) {
            resource->Reset(nullptr);
        }
        return !resource;
    });
}

void D3D9Resource::Restore()
{
    std::lock_guard lock(renderTexturesMutex_);
    // Recreates each live render texture with its recorded size and format and puts it into the
    // same resource object, so existing handles see the new texture. A failed creation leaves the
    // resource empty but keeps the entry for the next Restore.
    std::erase_if(renderTextures_, [this](const RenderTextureEntry& entry) {
        const auto resource = entry.resource.lock();
        if (!resource) {
            return true;
        }
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(d3dDevice_->CreateTexture(entry.width, entry.height, 1, D3DUSAGE_RENDERTARGET, entry.format,
                                             D3DPOOL_DEFAULT, &texture, nullptr))) {
            texture = nullptr;
        }
        resource->Reset(texture);
        return false;
    });
}

}  // namespace GX4
