/*
 * Implements the Direct3D 9 drawing layer that the player uses, on top of a device and a weakly
 * held graphics object. The default render target, depth-stencil surface and swap chain are cached
 * under surfaceMutex_. The graphics object's restore callbacks release them when the device is
 * lost and fetch them again when it is reset. Other callers take their own references through
 * Surfaces(). Most methods forward state, textures, transforms and drawing to the device.
 * SetRenderTarget records whether an off-screen target is bound, and SetBlendMode uses that to
 * choose how alpha blends. The projection offset is folded into the projection matrix each time
 * the matrix is set.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/data/WholeFileSave.h"
#include "core/script/ScriptErrorLog.h"
#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3D9InterfaceIds.h"
#include "host/d3d9/D3DXShader.h"
#include "host/d3d9/IDirect3DSwapChain9.h"
#include "host/window/Messages.h"
#include "platform/graphics/IGraphics.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace Zan {

namespace {

// The held COM pointer type used for temporary interfaces in this file; Query, TextureOf,
// LevelZero and Surfaces all return it.
template <class T>
using Local = ComPtr<T, NullParameterStruct, 0>;

// The object as another interface, held for the rest of the call.
template <class T>
Local<T> Query(IUnknown* object, const GUID& iid)
{
    void* found = nullptr;
    // A successful QueryInterface adds a reference, which the returned holder adopts; a null
    // object or a failed query gives an empty holder.
    if (object && SUCCEEDED(object->QueryInterface(iid, &found))) {
        return Local<T>(static_cast<T*>(found));
    }
    return Local<T>();
}

Local<IDirect3DTexture9> TextureOf(const TextureHandle& handle)
{
    // Empty when the handle holds a surface, a shader or nothing, so callers can test the result
    // before using it as a texture.
    return Query<IDirect3DTexture9>(handle.Get(), IID_IDirect3DTexture9);
}

Local<IDirect3DSurface9> LevelZero(IDirect3DTexture9* texture)
{
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel adds a reference, which the holder adopts, so level 0 stays valid for the
    // caller's scope.
    if (texture && SUCCEEDED(texture->GetSurfaceLevel(0, &surface))) {
        return Local<IDirect3DSurface9>(surface);
    }
    return Local<IDirect3DSurface9>();
}

struct LineVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
// Four floats plus one DWORD make 20 bytes; this must match the stride that DrawLine and FillRect
// pass for kLineFvf.
static_assert(sizeof(LineVertex) == 20);

// Pre-transformed positions with a per-vertex colour, so lines and fills ignore the world, view
// and projection transforms.
constexpr DWORD kLineFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
// Pre-transformed vertices meet pixel centres half a pixel up and left.
constexpr float kPixelCentre = 0.5f;

void PutLittle(std::uint8_t* out, std::uint32_t value, int bytes)
{
    // Writes the lowest byte first; for example, value 54 with 4 bytes writes 36 00 00 00 in hex.
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The 14-byte BMP file header followed by the 40-byte info header.
constexpr std::uint32_t kBmpHeaderBytes = 54;

}  // namespace

struct CZanDX_GXCommon::DefaultSurfaces {
    Local<IDirect3DSurface9> renderTarget;
    Local<IDirect3DSurface9> depthStencil;
    Local<IDirect3DSwapChain9> swapChain;
};

CZanDX_GXCommon::CZanDX_GXCommon(IDirect3DDevice9* device, std::shared_ptr<GX4::IGraphics> graphics)
    : device_(device), graphics_(graphics)
{
    if (device_) {
        FetchSurfaces();
    }
    if (graphics) {
        // The callbacks capture `this`, which is why the destructor disconnects them before
        // anything else is torn down.
        deviceEvents_ = ConnectDeviceEvents([this] { OnDeviceLost(); }, [this] { OnDeviceReset(); });
    }
}

CZanDX_GXCommon::~CZanDX_GXCommon()
{
    // Disconnecting first keeps a reset handler from refetching surfaces while they are being
    // released.
    deviceEvents_.reset();
    ReleaseSurfaces();
}

void CZanDX_GXCommon::FetchSurfaces()
{
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr;
    // Each getter adds a reference that the members then own; a failed getter leaves its member
    // null.
    if (FAILED(device_->GetRenderTarget(0, &renderTarget))) {
        renderTarget = nullptr;
    }
    if (FAILED(device_->GetSwapChain(0, &swapChain))) {
        swapChain = nullptr;
    }
    if (FAILED(device_->GetDepthStencilSurface(&depthStencil))) {
        depthStencil = nullptr;
    }
    // Only the stores are locked; the device queries above run without holding the mutex.
    std::lock_guard lock(surfaceMutex_);
    defaultRenderTarget_ = renderTarget;
    defaultDepthStencil_ = depthStencil;
    swapChain_ = swapChain;
}

void CZanDX_GXCommon::ReleaseSurfaces()
{
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr;
    {
        std::lock_guard lock(surfaceMutex_);
        // Swapping empties the members under the lock, and the releases run afterwards so readers
        // of Surfaces() do not wait on them.
        std::swap(renderTarget, defaultRenderTarget_);
        std::swap(depthStencil, defaultDepthStencil_);
        std::swap(swapChain, swapChain_);
    }
    if (depthStencil) {
        depthStencil->Release();
    }
    if (renderTarget) {
        renderTarget->Release();
    }
    if (swapChain) {
        swapChain->Release();
    }
}

CZanDX_GXCommon::DefaultSurfaces CZanDX_GXCommon::Surfaces()
{
    // The reset handlers replace these on another thread: take references under the lock.
    std::lock_guard lock(surfaceMutex_);
    DefaultSurfaces surfaces;
    if (defaultRenderTarget_) {
        // Each reference is added before it is wrapped, so the caller's copy stays valid even if a
        // device-lost handler releases the cached members meanwhile.
        defaultRenderTarget_->AddRef();
        surfaces.renderTarget = Local<IDirect3DSurface9>(defaultRenderTarget_);
    }
    if (defaultDepthStencil_) {
        defaultDepthStencil_->AddRef();
        surfaces.depthStencil = Local<IDirect3DSurface9>(defaultDepthStencil_);
    }
    if (swapChain_) {
        swapChain_->AddRef();
        surfaces.swapChain = Local<IDirect3DSwapChain9>(swapChain_);
    }
    return surfaces;
}

void CZanDX_GXCommon::OnDeviceLost()
{
    std::fputs("Device Lost\n", stdout);
    std::fflush(stdout);
    ReleaseSurfaces();
}

void CZanDX_GXCommon::OnDeviceReset()
{
    std::fputs("Device Reset\n", stdout);
    std::fflush(stdout);
    FetchSurfaces();
}

HRESULT CZanDX_GXCommon::BeginScene() { return device_->BeginScene(); }

HRESULT CZanDX_GXCommon::EndScene() { return device_->EndScene(); }

HRESULT CZanDX_GXCommon::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                               DWORD stencil)
{
    return device_->Clear(count, rects, flags, color, z, stencil);
}

HRESULT CZanDX_GXCommon::Present(const RECT* sourceRect, const RECT* destRect, HWND window, const void* dirtyRegion,
                                 DWORD flags)
{
    // Presents through the cached swap chain; while the device is lost and that chain has been
    // released, this returns E_FAIL.
    const DefaultSurfaces surfaces = Surfaces();
    if (!surfaces.swapChain) {
        return E_FAIL;
    }
    const HRESULT result = surfaces.swapChain->Present(sourceRect, destRect, window, dirtyRegion, flags);
    if (result == D3DERR_DEVICELOST) {
        MSG queued;
        // kDeviceLostMessage is posted only when none is already queued for the window, so
        // repeated failed presents leave a single pending message.
        if (!PeekMessageA(&queued, window, kDeviceLostMessage, kDeviceLostMessage, PM_NOREMOVE)) {
            PostMessageA(window, kDeviceLostMessage, 0, 0);
        }
    }
    return result;
}

HRESULT CZanDX_GXCommon::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                         UINT stride, DWORD fvf)
{
    // Layouts draw through the fixed vertex stage: a vertex shader (or an effect pass's program)
    // that another renderer left bound would take their vertices instead. The pixel shader is
    // the player's to choose.
    device_->SetVertexShader(nullptr);
    device_->SetFVF(fvf);
    device_->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    // Always reports success, whatever the device returned.
    return 0;
}

void CZanDX_GXCommon::SetRenderTarget(TextureHandle texture, DWORD index)
{
    // A null handle at index 0 restores the default back buffer and depth surface and clears the
    // off-screen flag. A null handle at any other index falls through and unbinds that slot below.
    if (!texture && index == 0) {
        const DefaultSurfaces surfaces = Surfaces();
        device_->SetRenderTarget(0, surfaces.renderTarget.Get());
        device_->SetDepthStencilSurface(surfaces.depthStencil.Get());
        offscreenTarget_ = false;
        return;
    }
    bool bound = false;
    // A texture is bound through its level 0 and a bare surface is bound directly. The off-screen
    // flag is set for a texture even when binding its level fails.
    if (const Local<IDirect3DTexture9> asTexture = TextureOf(texture)) {
        if (const Local<IDirect3DSurface9> level = LevelZero(asTexture.Get())) {
            bound = SUCCEEDED(device_->SetRenderTarget(index, level.Get()));
        }
        offscreenTarget_ = true;
    } else if (const Local<IDirect3DSurface9> surface = Query<IDirect3DSurface9>(texture.Get(), IID_IDirect3DSurface9)) {
        bound = SUCCEEDED(device_->SetRenderTarget(index, surface.Get()));
        offscreenTarget_ = true;
    }
    // The depth surface that CreateTexture made for render-target textures is bound when present;
    // otherwise the previously bound depth surface stays.
    if (const Local<IDirect3DSurface9> depth =
            Query<IDirect3DSurface9>(texture.depthStencil.Get(), IID_IDirect3DSurface9)) {
        device_->SetDepthStencilSurface(depth.Get());
    }
    // When binding fails, index 0 falls back to the default render target and other indices are
    // unbound, but the off-screen flag keeps the value set above.
    if (!bound) {
        if (index != 0) {
            device_->SetRenderTarget(index, nullptr);
        } else {
            device_->SetRenderTarget(0, Surfaces().renderTarget.Get());
        }
    }
}

TextureHandle CZanDX_GXCommon::GetRenderTarget(DWORD index)
{
    IDirect3DSurface9* surface = nullptr;
    // A failed query yields an empty handle.
    if (FAILED(device_->GetRenderTarget(index, &surface))) {
        surface = nullptr;
    }
    return TextureHandle(surface);
}

// The device mutex stays locked for as long as any copy of the returned pointer lives; it is
// separate from the surface mutex.
DeviceLock CZanDX_GXCommon::LockDevice() { return std::make_shared<std::unique_lock<std::mutex>>(deviceMutex_); }

DeviceEvents CZanDX_GXCommon::ConnectDeviceEvents(std::function<void()> lost, std::function<void()> reset)
{
    const std::shared_ptr<GX4::IGraphics> graphics = graphics_.lock();
    if (!graphics) {
        // With the graphics object gone, no callbacks are connected and lost or reset events are
        // never seen.
        return {};
    }
    return graphics->CreateRestoreCallback(std::move(lost), std::move(reset));
}

void CZanDX_GXCommon::SetAlphaState(bool blend, bool alphaTest)
{
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    // The alpha operation is set to modulate for every combination of the arguments.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}

void CZanDX_GXCommon::SetDepthState(bool zEnable, bool zWrite)
{
    device_->SetRenderState(D3DRS_ZENABLE, zEnable ? TRUE : FALSE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, zWrite ? TRUE : FALSE);
}

DWORD CZanDX_GXCommon::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The previous value is returned so the caller can restore it; a failed read counts as 0.
    const DWORD previous = GetRenderState(state);
    device_->SetRenderState(state, value);
    return previous;
}

DWORD CZanDX_GXCommon::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    const DWORD previous = GetSamplerState(sampler, type);
    device_->SetSamplerState(sampler, type, value);
    return previous;
}

DWORD CZanDX_GXCommon::GetRenderState(D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    const HRESULT hr = device_->GetRenderState(state, &value);
    // Debug builds stop on a failed read; other builds return 0.
    assert(SUCCEEDED(hr) && "SUCCEEDED(hr)");
    return SUCCEEDED(hr) ? value : 0;
}

DWORD CZanDX_GXCommon::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type)
{
    DWORD value = 0;
    const HRESULT hr = device_->GetSamplerState(sampler, type, &value);
    assert(SUCCEEDED(hr) && "SUCCEEDED(hr)");
    return SUCCEEDED(hr) ? value : 0;
}

void CZanDX_GXCommon::SetBlendMode(int mode)
{
    struct Row {
        DWORD op, source, destination;
    };
    static constexpr Row kRows[] = {
        {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},            // BLEND_NORMAL and anything unknown
        {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},  // BLEND_ALPHA
        {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE},          // BLEND_ADD
        {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},  // BLEND_SUB
        {D3DBLENDOP_ADD, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR},         // BLEND_MULTI
        {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ONE},         // BLEND_INVERT
    };
    // Modes outside 1 to 5 use row 0. For example, mode 3 selects reverse subtract with source
    // alpha and one, and mode 9 or -1 selects one and zero.
    const Row& row = kRows[mode >= 1 && mode <= 5 ? mode : 0];
    device_->SetRenderState(D3DRS_BLENDOP, row.op);
    device_->SetRenderState(D3DRS_SRCBLEND, row.source);
    device_->SetRenderState(D3DRS_DESTBLEND, row.destination);
    // Alpha drawn into an off-screen target adds up whatever the colour mode.
    if (offscreenTarget_) {
        // In an off-screen target the alpha channel has separate factors, both set to one, so the
        // source and destination alpha are each weighted fully.
        device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
        device_->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    } else {
        device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    }
}

HRESULT CZanDX_GXCommon::SetTexture(TextureHandle texture, DWORD stage)
{
    // A handle that is not a texture queries to null, which leaves the stage with no texture.
    const Local<IDirect3DBaseTexture9> base = Query<IDirect3DBaseTexture9>(texture.Get(), IID_IDirect3DBaseTexture9);
    return device_->SetTexture(stage, base.Get());
}

TextureHandle CZanDX_GXCommon::CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                             UINT mipLevels)
{
    // Exact sizes: the device needs no power-of-two enlargement.
    IDirect3DTexture9* texture = nullptr;
    // A failed creation still returns a handle carrying the requested format but no sizes.
    if (FAILED(device_->CreateTexture(width, height, mipLevels, usage, format, pool, &texture, nullptr))) {
        texture = nullptr;
    }
    TextureHandle handle(texture);
    // Render-target textures get a D24S8 depth-stencil surface of the same size, which
    // SetRenderTarget binds with them.
    if (usage & D3DUSAGE_RENDERTARGET) {
        IDirect3DSurface9* depthStencil = nullptr;
        if (FAILED(device_->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                      &depthStencil, nullptr))) {
            depthStencil = nullptr;
        }
        handle.depthStencil = ComHandle(depthStencil);
    }
    if (texture) {
        // The image size is the requested size; the texture size is overwritten below from level 0
        // when its description can be read.
        handle.info.textureWidth = handle.info.imageWidth = static_cast<std::int32_t>(width);
        handle.info.textureHeight = handle.info.imageHeight = static_cast<std::int32_t>(height);
    }
    handle.info.format = format;
    D3DSURFACE_DESC desc{};
    if (texture && SUCCEEDED(texture->GetLevelDesc(0, &desc))) {
        handle.info.format = desc.Format;
        handle.info.textureWidth = static_cast<std::int32_t>(desc.Width);
        handle.info.textureHeight = static_cast<std::int32_t>(desc.Height);
    }
    return handle;
}

TextureHandle CZanDX_GXCommon::LoadTexture(const char* path)
{
    TextureHandle handle;
    const std::shared_ptr<GX4::IGraphics> graphics = graphics_.lock();
    if (!graphics || !path) {
        return handle;
    }
    // Filled in the order texture width, texture height, image width, image height, and copied
    // below in that order.
    std::uint32_t sizes[4] = {};
    const GX4::TextureHandle loaded = graphics->LoadTexture(path, nullptr, &sizes[0], &sizes[1], &sizes[2], &sizes[3]);
    handle.info.textureWidth = static_cast<std::int32_t>(sizes[0]);
    handle.info.textureHeight = static_cast<std::int32_t>(sizes[1]);
    handle.info.imageWidth = static_cast<std::int32_t>(sizes[2]);
    handle.info.imageHeight = static_cast<std::int32_t>(sizes[3]);
    IDirect3DTexture9* texture = loaded.resource ? loaded.resource->Get() : nullptr;
    if (!texture) {
        return handle;
    }
    // The handle gets a reference of its own before Reset takes the texture.
    texture->AddRef();
    handle.Reset(texture);
    D3DSURFACE_DESC desc{};
    const Local<IDirect3DTexture9> asTexture = TextureOf(handle);
    if (!asTexture || FAILED(asTexture->GetLevelDesc(0, &desc))) {
        // If level 0 cannot be described, an empty handle is returned and the sizes read above are
        // dropped.
        return TextureHandle();
    }
    handle.info.format = desc.Format;
    handle.info.textureWidth = static_cast<std::int32_t>(desc.Width);
    handle.info.textureHeight = static_cast<std::int32_t>(desc.Height);
    return handle;
}

HRESULT CZanDX_GXCommon::SaveTexture(const char* path, TextureHandle texture, D3DXIMAGE_FILEFORMAT fileFormat)
{
    if (!path || !*path || !texture) {
        return E_INVALIDARG;
    }
    const Local<IDirect3DTexture9> asTexture = TextureOf(texture);
    if (!asTexture) {
        return E_FAIL;
    }
    // Only 32-bit ARGB saved as BMP is written by hand; every other format or file type goes
    // through D3DX.
    if (fileFormat != D3DXIFF_BMP || texture.info.format != D3DFMT_A8R8G8B8) {
        return D3DXSaveTextureToFileA(path, fileFormat, asTexture.Get(), nullptr);
    }
    // The texture is locked before the file is made, so a failed lock leaves no file behind;
    // rows are read at the lock's pitch, within the level's real size.
    D3DSURFACE_DESC desc{};
    int pitch = 0;
    const std::shared_ptr<void> bits = LockTextureRect(texture, 0, nullptr, 0, &pitch);
    if (!bits || FAILED(asTexture->GetLevelDesc(0, &desc))) {
        return E_FAIL;
    }
    // Clamped to both the recorded texture size and level 0's real size, with a negative recorded
    // size counting as 0.
    const std::uint32_t width = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(0, texture.info.textureWidth)), desc.Width);
    const std::uint32_t height = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(0, texture.info.textureHeight)), desc.Height);
    // Each row needs width times 4 bytes; for example, a width of 100 needs a pitch of at least
    // 400.
    if (pitch < 0 || static_cast<std::uint64_t>(pitch) < static_cast<std::uint64_t>(width) * 4) {
        return E_FAIL;
    }
    // For example, 100 by 50 gives 20000 pixel bytes and a file of 20054 bytes.
    const std::uint32_t imageBytes = width * height * 4;
    std::vector<std::uint8_t> file(kBmpHeaderBytes + static_cast<std::size_t>(imageBytes));
    std::uint8_t* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    PutLittle(header + 2, imageBytes + kBmpHeaderBytes, 4);
    PutLittle(header + 10, kBmpHeaderBytes, 4);
    // These are the info header's size 40, width, height, one plane, 32 bits per pixel, image size
    // and pixels-per-metre fields; compression stays 0 because the vector starts zeroed.
    PutLittle(header + 14, 40, 4);
    PutLittle(header + 18, width, 4);
    PutLittle(header + 22, height, 4);  // positive: rows run bottom-up
    PutLittle(header + 26, 1, 2);
    PutLittle(header + 28, 32, 2);
    PutLittle(header + 34, imageBytes, 4);
    PutLittle(header + 38, 1, 4);
    PutLittle(header + 42, 1, 4);
    const auto* rows = static_cast<const std::uint8_t*>(bits.get());
    std::uint8_t* out = file.data() + kBmpHeaderBytes;
    // Runs y from height minus one down to 0, so the file's first row is the texture's bottom row;
    // a height of 0 writes no rows.
    for (std::uint32_t y = height; y-- > 0; out += static_cast<std::size_t>(width) * 4) {
        const std::uint8_t* row = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        std::memcpy(out, row, static_cast<std::size_t>(width) * 4);
    }
    // Written as every other format is: whole or not at all, as the earlier file's owner allows.
    return GX4::SaveWholeFile(path, file.data(), file.size()) ? S_OK : E_FAIL;
}

Size2D CZanDX_GXCommon::GetBackBufferDesc()
{
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* target = nullptr;
    // Reports the currently bound render target first, which may be off-screen. If that fails it
    // uses the swap chain's back buffer, and otherwise it returns a zero size.
    if (SUCCEEDED(device_->GetRenderTarget(0, &target)) && target) {
        const Local<IDirect3DSurface9> held(target);
        if (SUCCEEDED(held->GetDesc(&desc))) {
            return Size2D{static_cast<int>(desc.Width), static_cast<int>(desc.Height)};
        }
    }
    const DefaultSurfaces surfaces = Surfaces();
    IDirect3DSurface9* backBuffer = nullptr;
    if (surfaces.swapChain && SUCCEEDED(surfaces.swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        const Local<IDirect3DSurface9> held(backBuffer);
        if (SUCCEEDED(held->GetDesc(&desc))) {
            return Size2D{static_cast<int>(desc.Width), static_cast<int>(desc.Height)};
        }
    }
    return Size2D{};
}

Size2D CZanDX_GXCommon::GetTextureDesc(TextureHandle texture)
{
    D3DSURFACE_DESC desc{};
    const Local<IDirect3DTexture9> asTexture = TextureOf(texture);
    if (!asTexture || FAILED(asTexture->GetLevelDesc(0, &desc))) {
        return Size2D{};
    }
    return Size2D{static_cast<int>(desc.Width), static_cast<int>(desc.Height)};
}

Size2D CZanDX_GXCommon::GetLargestTexture()
{
    D3DCAPS9 caps{};
    if (FAILED(device_->GetDeviceCaps(&caps))) {
        return Size2D{};
    }
    // The device's maximum texture size, or zero when the capabilities cannot be read.
    return Size2D{static_cast<int>(caps.MaxTextureWidth), static_cast<int>(caps.MaxTextureHeight)};
}

HRESULT CZanDX_GXCommon::CopyRenderTargetData(TextureHandle source, TextureHandle destination)
{
    const Local<IDirect3DTexture9> from = TextureOf(source);
    const Local<IDirect3DTexture9> to = TextureOf(destination);
    const Local<IDirect3DSurface9> fromLevel = LevelZero(from.Get());
    const Local<IDirect3DSurface9> toLevel = LevelZero(to.Get());
    if (!fromLevel || !toLevel) {
        return E_FAIL;
    }
    // Copies level 0 of the source into level 0 of the destination through the device's
    // render-target readback.
    return device_->GetRenderTargetData(fromLevel.Get(), toLevel.Get());
}

bool CZanDX_GXCommon::CaptureBackBuffer(TextureHandle texture)
{
    if (!texture) {
        return false;
    }
    const DefaultSurfaces surfaces = Surfaces();
    IDirect3DSurface9* backBuffer = nullptr;
    if (!surfaces.swapChain || FAILED(surfaces.swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        return false;
    }
    const Local<IDirect3DSurface9> heldBackBuffer(backBuffer);
    const Local<IDirect3DTexture9> asTexture = TextureOf(texture);
    const Local<IDirect3DSurface9> level = LevelZero(asTexture.Get());
    D3DSURFACE_DESC backDesc{};
    D3DSURFACE_DESC levelDesc{};
    if (!level || FAILED(backBuffer->GetDesc(&backDesc)) || FAILED(level->GetDesc(&levelDesc))) {
        // Returns true even though nothing was copied; false comes only from a null texture, a
        // missing swap chain or a missing back buffer.
        return true;  // nothing to copy into
    }
    // Copies only the overlap; for example, a 1280 by 720 back buffer into a 1024 by 1024 level
    // copies 1024 by 720.
    const RECT rect{0, 0, static_cast<LONG>(std::min(backDesc.Width, levelDesc.Width)),
                    static_cast<LONG>(std::min(backDesc.Height, levelDesc.Height))};
    return SUCCEEDED(device_->StretchRect(backBuffer, &rect, level.Get(), &rect, D3DTEXF_NONE));
}

HRESULT CZanDX_GXCommon::UpdateTexture(TextureHandle source, TextureHandle destination)
{
    const Local<IDirect3DTexture9> from = TextureOf(source);
    const Local<IDirect3DTexture9> to = TextureOf(destination);
    if (!from || !to) {
        return E_FAIL;
    }
    // Marking the whole source dirty makes UpdateTexture copy all of it, not only the regions that
    // changed.
    from->AddDirtyRect(nullptr);
    return device_->UpdateTexture(from.Get(), to.Get());
}

std::shared_ptr<void> CZanDX_GXCommon::LockTextureRect(TextureHandle texture, UINT level, const RECT* rect,
                                                      DWORD flags, int* pitch)
{
    void* found = nullptr;
    // The raw reference from this query is kept until the deleter below releases it.
    if (!texture.Get() || FAILED(texture.Get()->QueryInterface(IID_IDirect3DTexture9, &found))) {
        return {};
    }
    auto* asTexture = static_cast<IDirect3DTexture9*>(found);
    D3DLOCKED_RECT locked{};
    if (FAILED(asTexture->LockRect(level, &locked, rect, flags))) {
        asTexture->Release();
        return {};
    }
    if (pitch) {
        *pitch = locked.Pitch;
    }
    // The texture stays locked while any copy of the returned pointer lives; dropping the last
    // copy unlocks the level and releases the texture.
    return std::shared_ptr<void>(locked.pBits, [asTexture, level](void*) {
        asTexture->UnlockRect(level);
        asTexture->Release();
    });
}

void CZanDX_GXCommon::SetProjectionTransform(const D3DMATRIX& matrix)
{
    // The unadjusted matrix is stored so GetProjectionTransform returns what the caller set and
    // SetProjectionOffset can apply it again.
    projection_ = matrix;
    if (projectionOffsetX_ == 0.0f && projectionOffsetY_ == 0.0f) {
        device_->SetTransform(D3DTS_PROJECTION, &matrix);
        return;
    }
    const Size2D size = GetBackBufferDesc();
    D3DMATRIX adjusted = matrix;
    // Pixel offsets become clip-space shifts over half the back buffer; for example, x = 1 on an
    // 800-wide buffer subtracts 0.0025. The x term is subtracted and the y term is added.
    adjusted.m[2][0] -= projectionOffsetX_ / (static_cast<float>(size.width) * 0.5f);
    adjusted.m[2][1] += projectionOffsetY_ / (static_cast<float>(size.height) * 0.5f);
    device_->SetTransform(D3DTS_PROJECTION, &adjusted);
}

void CZanDX_GXCommon::GetProjectionTransform(D3DMATRIX& matrix) { matrix = projection_; }

void CZanDX_GXCommon::SetViewTransform(const D3DMATRIX& matrix) { device_->SetTransform(D3DTS_VIEW, &matrix); }

void CZanDX_GXCommon::GetViewTransform(D3DMATRIX& matrix) { device_->GetTransform(D3DTS_VIEW, &matrix); }

void CZanDX_GXCommon::SetWorldTransform(const D3DMATRIX& matrix) { device_->SetTransform(D3DTS_WORLD, &matrix); }

void CZanDX_GXCommon::GetWorldTransform(D3DMATRIX& matrix) { device_->GetTransform(D3DTS_WORLD, &matrix); }

void CZanDX_GXCommon::SetProjectionOffset(float x, float y)
{
    projectionOffsetX_ = x;
    projectionOffsetY_ = y;
    // Applies the stored projection again so the new offsets take effect immediately.
    SetProjectionTransform(projection_);
}

void CZanDX_GXCommon::GetProjectionOffset(float* x, float* y)
{
    if (x) {
        *x = projectionOffsetX_;
    }
    if (y) {
        *y = projectionOffsetY_;
    }
}

void CZanDX_GXCommon::DrawLine(float x1, float y1, float x2, float y2, D3DCOLOR color)
{
    // Subtracting half a pixel lands integer coordinates on pixel centres.
    const LineVertex vertices[2] = {{x1 - kPixelCentre, y1 - kPixelCentre, 0.0f, 1.0f, color},
                                    {x2 - kPixelCentre, y2 - kPixelCentre, 0.0f, 1.0f, color}};
    DrawPrimitiveUP(D3DPT_LINELIST, 1, vertices, sizeof(LineVertex), kLineFvf);
}

void CZanDX_GXCommon::DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color)
{
    // Drawn as four separate one-line draws: the two verticals first, then the two horizontals.
    DrawLine(x1, y1, x1, y2, color);
    DrawLine(x2, y1, x2, y2, color);
    DrawLine(x1, y1, x2, y1, color);
    DrawLine(x1, y2, x2, y2, color);
}

void CZanDX_GXCommon::FillRect(float x1, float y1, float x2, float y2, D3DCOLOR color)
{
    // The strip order top-left, top-right, bottom-left, bottom-right forms two triangles that
    // cover the rectangle.
    const LineVertex vertices[4] = {{x1 - kPixelCentre, y1 - kPixelCentre, 0.0f, 1.0f, color},
                                    {x2 - kPixelCentre, y1 - kPixelCentre, 0.0f, 1.0f, color},
                                    {x1 - kPixelCentre, y2 - kPixelCentre, 0.0f, 1.0f, color},
                                    {x2 - kPixelCentre, y2 - kPixelCentre, 0.0f, 1.0f, color}};
    DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(LineVertex), kLineFvf);
}

HRESULT CZanDX_GXCommon::SetPixelShader(ComHandle shader)
{
    const Local<IDirect3DPixelShader9> pixelShader =
        Query<IDirect3DPixelShader9>(shader.Get(), IID_IDirect3DPixelShader9);
    // A handle that is not a pixel shader queries to null, which unbinds the pixel shader.
    return device_->SetPixelShader(pixelShader.Get());
}

ComHandle CZanDX_GXCommon::CreatePixelShader(const char* source)
{
    if (!source) {
        return ComHandle();
    }
    // A refused source is said on the script error log with the assembler's reason, so that the
    // game's maker learns why the shader is missing.
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Assembles shader assembly text, not a high-level language, with no macros, include handler
    // or flags.
    const HRESULT assembled =
        D3DXAssembleShader(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, 0, &code, &errors);
    // Both buffers are held here, so they are released on every return path.
    const Local<ID3DXBuffer> codeHeld(code);
    const Local<ID3DXBuffer> reason(errors);
    if (FAILED(assembled)) {
        Orrery::ReportScriptError("CreatePixelShader", reason ? static_cast<const char*>(reason->GetBufferPointer())
                                                              : "the source is refused");
        return ComHandle();
    }
    IDirect3DPixelShader9* shader = nullptr;
    if (FAILED(device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader))) {
        Orrery::ReportScriptError("CreatePixelShader", "the device refuses the assembled shader");
        return ComHandle();
    }
    return ComHandle(shader);
}

IGraphics*& GraphicsInstance()
{
    // Starts null; callers set and read the instance through the returned reference.
    static IGraphics* instance = nullptr;
    return instance;
}

}  // namespace Zan
