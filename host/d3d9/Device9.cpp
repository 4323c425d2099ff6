/*
 * Device9 implements the IDirect3DDevice9 calls on top of a GlRenderer that lives in a
 * DeviceShared block, which the device and every resource it creates hold. State-setting calls
 * only record values in state_, registers_, renderTargets_ and depthStencil_, each under a
 * StateThreadCheck. Calls that touch GL, such as clears, presents, draws, blits and readbacks,
 * take mutex_, make the renderer's context current through a GlRenderer::Use, and return early if
 * that fails. A draw gathers the current vertex elements and picks a program: an effect program, a
 * shader pair or a cached fixed-function program. It then hands targets, state and the constant
 * registers to GlRenderer::Draw. A Life value (Operational, Lost, NotReset), moved by ForceLoss,
 * TestCooperativeLevel and Reset, decides which calls render, which report loss and which quietly
 * do nothing.
 */
#include "host/d3d9/Device9.h"

#include "host/d3d9/GlErrorChecks.h"
#include "host/d3d9/StateThreadCheck.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <unistd.h>

#include "host/d3d9/D3D9TestHooks.h"
#include "host/d3d9/DeviceShared.h"
#include "host/d3d9/DeviceWindow.h"
#include "host/d3d9/FixedProgram.h"
#include "host/d3d9/FormatInfo.h"
#include "host/d3d9/GlRenderer.h"
#include "host/d3d9/GlTranslation.h"
#include "host/d3d9/IndexBuffer9.h"
#include "host/d3d9/PixelShader9.h"
#include "host/d3d9/Program9.h"
#include "host/d3d9/VertexShader9.h"
#include "host/d3d9/StateBlock9.h"
#include "host/d3d9/Surface9.h"
#include "host/d3d9/SwapChain9.h"
#include "host/d3d9/Texture9.h"
#include "host/d3d9/VertexBuffer9.h"
#include "host/d3d9/VertexDeclaration9.h"
#include "host/d3d9/VolumeTexture9.h"

namespace Host {

namespace {

#ifdef VIREO_THREAD_CHECKS
// Chooses the flag given to stateThreads_ in the constructor, from whether VIREO_THREAD_CHECKS is
// defined at build time.
constexpr bool kThreadChecks = true;
#else
constexpr bool kThreadChecks = false;
#endif

// Row-major 4x4 product where entry [r][c] is row r of a dotted with column c of b. Order matters:
// SetFixedUniforms builds Multiply(Multiply(world, view), projection), so a row vector times the
// result passes through world first, then view, then projection.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX product{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            product.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
        }
    }
    return product;
}

// Accepts a standalone render-target surface, or a level of a texture whose container reports
// IsRenderTarget. Depth-stencil surfaces and levels of ordinary textures give false. Every
// IDirect3DSurface9 passed in is cast to Surface9.
bool IsColorTarget(IDirect3DSurface9* surface)
{
    auto* concrete = static_cast<Surface9*>(surface);
    if (concrete->GetKind() == Surface9::Kind::RenderTarget) {
        return true;
    }
    return concrete->GetKind() == Surface9::Kind::TextureLevel && concrete->Container()->IsRenderTarget();
}

}  // namespace

// Pairs the renderer's DrawCall with whether the draw reads the bound index buffer; Draw rejects a
// request that sets needsIndices while no index buffer is bound. DrawIndexedPrimitiveUP sets
// call.indexed but not needsIndices, because its indices come from caller memory.
struct DrawRequest {
    GlRenderer::DrawCall call;
    bool needsIndices = false;
};

// Builds the renderer for the window first and returns D3DERR_NOTAVAILABLE if that fails, before
// any device exists. Unless the test hooks override caps, the adapter caps are then patched with
// what the renderer probed, so later Create* checks follow the real GL limits.
HRESULT Device9::Create(IDirect3D9* direct3D, HWND window, const D3DCAPS9& caps, D3DPRESENT_PARAMETERS* parameters,
                        IDirect3DDevice9** device)
{
    std::string error;
    std::unique_ptr<GlRenderer> renderer = GlRenderer::Create(window, error);
    if (!renderer) {
        return D3DERR_NOTAVAILABLE;
    }
    D3DCAPS9 deviceCaps = caps;
    if (!D3D9TestHooks::CapsOverridden()) {
        const GlRenderer::Capabilities& probed = renderer->Probed();
        deviceCaps.MaxVertexTextureSamplers = static_cast<DWORD>(std::max(probed.vertexTextureUnits, 0));
        // Keeps NumSimultaneousRTs in 1..4, the range of the four renderTargets_ slots: a probed
        // drawBuffers of 8 gives 4, and 0 gives 1. Negative probes for the other counts become 0.
        deviceCaps.NumSimultaneousRTs = static_cast<DWORD>(std::clamp(probed.drawBuffers, 1, 4));
        deviceCaps.FloatTargetPairs = probed.floatTargetPairs ? TRUE : FALSE;
        deviceCaps.MaxVolumeExtent = static_cast<DWORD>(std::max(probed.volumeExtent, 0));
    }
    // The shared block takes ownership of the renderer and is passed to each resource; the
    // constructor links the device into it.
    auto shared = std::make_shared<DeviceShared>(std::move(renderer));
    auto* created = new Device9(direct3D, shared, deviceCaps);
    // Works on a copy: fills a missing device window with the creation window and resolves the
    // back-buffer size and window mode. The resolved values are written back to the caller at the
    // end, so they see what was actually used.
    D3DPRESENT_PARAMETERS actual = *parameters;
    if (!actual.hDeviceWindow) {
        actual.hDeviceWindow = window;
    }
    ResolveBackBufferSize(actual);
    ApplyWindowMode(actual);
    created->ApplyParameters(actual);
    // Must follow ApplyParameters, which creates the backBuffer_ and autoDepthStencil_ that this
    // places in the window.
    created->PlaceImplicitSurfaces();
    *parameters = actual;
    *device = created;
    return D3D_OK;
}

// Links this device into the shared block; the destructor sets the link back to null before it
// releases anything.
Device9::Device9(IDirect3D9* direct3D, std::shared_ptr<DeviceShared> shared, const D3DCAPS9& caps)
    : direct3D_(direct3D), shared_(std::move(shared)), caps_(caps), stateThreads_(kThreadChecks)
{
    shared_->SetDevice(this);
}

// Clears the shared block's device link first, then drops the references held by state_ and by the
// bound targets. backBuffer_ and autoDepthStencil_ are left to their own member destructors.
Device9::~Device9()
{
    shared_->SetDevice(nullptr);
    state_.ReleaseObjects();
    for (auto& target : renderTargets_) {
        target.Reset(nullptr);
    }
    depthStencil_.Reset(nullptr);
}

// The renderer belongs to shared_, not to the device, and is dereferenced unchecked; Create only
// builds a device after GlRenderer::Create returned non-null.
GlRenderer& Device9::Renderer() { return *shared_->renderer; }

// Rebuilds the implicit surfaces. Bound targets are dropped first so the old back buffer and depth
// surface lose the device's references. A fresh back buffer is made, using X8R8G8B8 when the
// requested format is unknown, compressed or depth-stencil. When asked, an auto depth surface is
// made too, using D24S8 when the format is unknown or not depth-stencil. Slot 0 and the depth
// binding point at the new surfaces, state defaults are reset and any open scene is closed.
void Device9::ApplyParameters(const D3DPRESENT_PARAMETERS& parameters)
{
    parameters_ = parameters;
    for (auto& target : renderTargets_) {
        target.Reset(nullptr);
    }
    depthStencil_.Reset(nullptr);
    backBuffer_.Reset(nullptr);
    autoDepthStencil_.Reset(nullptr);
    const FormatInfo* backFormat = FindFormat(parameters.BackBufferFormat);
    if (!backFormat || backFormat->compressed || backFormat->depthStencil) {
        backFormat = FindFormat(D3DFMT_X8R8G8B8);
    }
    // Adopt keeps this surface's first reference and renderTargets_[0] below holds another; these
    // are the two device-side references that Reset allows for before it counts the back buffer as
    // held outside.
    backBuffer_.Adopt(new Surface9(shared_, Surface9::Kind::RenderTarget, parameters.BackBufferWidth,
                                   parameters.BackBufferHeight, *backFormat, true));
    renderTargets_[0].Reset(backBuffer_.Get());
    if (parameters.EnableAutoDepthStencil) {
        const FormatInfo* depthFormat = FindFormat(parameters.AutoDepthStencilFormat);
        if (!depthFormat || !depthFormat->depthStencil) {
            depthFormat = FindFormat(D3DFMT_D24S8);
        }
        autoDepthStencil_.Adopt(new Surface9(shared_, Surface9::Kind::DepthStencil, parameters.BackBufferWidth,
                                             parameters.BackBufferHeight, *depthFormat, true));
        depthStencil_.Reset(autoDepthStencil_.Get());
    }
    // Defaults depend on the new back-buffer size and on whether an auto depth surface exists, so
    // they are set only after the surfaces are built.
    state_.SetDefaults(parameters.EnableAutoDepthStencil != 0, parameters.BackBufferWidth,
                       parameters.BackBufferHeight);
    inScene_ = false;
}

// Takes the lock and the context, hands the back buffer and auto depth surface to PlaceInWindow
// and checks GL errors. LetGo runs after the Use scope has ended. If the context cannot be made
// current, the method returns without placing anything and without letting go.
void Device9::PlaceImplicitSurfaces()
{
    std::unique_lock lock(mutex_);
    {
        GlRenderer::Use use(Renderer(), lock);
        if (!use) {
            return;
        }
        GlRenderer::Targets targets;
        targets.colors[0] = static_cast<Surface9*>(backBuffer_.Get());
        targets.depthStencil = static_cast<Surface9*>(autoDepthStencil_.Get());
        Renderer().PlaceInWindow(targets);
        CheckGlErrors("CreateDevice");
    }
    // As after making the context: the creating thread keeps none current.
    Renderer().LetGo();
}

// Reports physical memory from sysconf rather than GPU memory, rounded down to whole megabytes and
// capped at the largest megabyte multiple below 2^32. For example, 16 GiB gives 0xFFF00000 (4095
// MiB), and 3.5 GiB stays 3584 MiB. A failed or non-positive sysconf result gives 0.
UINT Device9::GetAvailableTextureMem()
{
    constexpr std::uint64_t kMegabyte = 1u << 20;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0) {
        return 0;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
    // UINT32_MAX / 2^20 truncates to 4095, so the cap is 4095 MiB and the final cast to UINT
    // cannot overflow.
    const std::uint64_t largest = std::uint64_t{UINT32_MAX} / kMegabyte * kMegabyte;
    return static_cast<UINT>(std::min(bytes / kMegabyte * kMegabyte, largest));
}

// While Lost, each call spends one poll and returns DEVICELOST; the call that finds the count
// already at 0 moves to NotReset. For example, ForceLoss(2) gives LOST, LOST, then NOTRESET on the
// third call and on every call after it until a Reset succeeds.
HRESULT Device9::TestCooperativeLevel()
{
    std::lock_guard lock(mutex_);
    switch (life_) {
    case Life::Operational: return D3D_OK;
    case Life::NotReset: return D3DERR_DEVICENOTRESET;
    case Life::Lost:
        if (pollsBeforeResettable_ == 0) {
            life_ = Life::NotReset;
            return D3DERR_DEVICENOTRESET;
        }
        --pollsBeforeResettable_;
        return D3DERR_DEVICELOST;
    }
    // Reached only when life_ holds a value outside the three enumerators.
    return D3D_OK;
}

// Refuses while Lost, so callers must poll TestCooperativeLevel until NotReset first. It releases
// everything state_ holds and rebinds the implicit surfaces, then fails if any default-pool
// resource or outside reference to those surfaces remains. A failure also moves an Operational
// device to NotReset, so Present reports DEVICELOST until a later Reset succeeds. On success it
// resolves the parameters as Create does, rebuilds the surfaces and returns the resolved
// parameters.
HRESULT Device9::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    if (life_ == Life::Lost) {
        return D3DERR_DEVICELOST;
    }
    // Draws held so far belong to the frame before: they go before the window may change size.
    if (Renderer().IsRenderingThread()) {
        Renderer().Cache().Draws().Flush();
    }
    // Reset drops what the device itself holds; every D3DPOOL_DEFAULT resource and every outside
    // reference to the implicit surfaces must be gone, otherwise the device stays lost.
    state_.ReleaseObjects();
    for (auto& target : renderTargets_) {
        target.Reset(nullptr);
    }
    // Rebinding before counting means each implicit surface's count includes the member reference
    // and the binding. Anything above those two, for example a back buffer taken from
    // GetBackBuffer and not yet released (count 3), is treated as held outside.
    renderTargets_[0].Reset(backBuffer_.Get());
    depthStencil_.Reset(autoDepthStencil_.Get());
    const bool implicitHeld = backBuffer_->ReferenceCount() > 2 ||
                              (autoDepthStencil_ && autoDepthStencil_->ReferenceCount() > 2);
    // defaultPoolResources is read atomically from the shared block; any nonzero value, like any
    // outside reference, blocks the reset.
    if (shared_->defaultPoolResources.load() > 0 || implicitHeld) {
        life_ = Life::NotReset;
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS actual = *parameters;
    // Unlike Create, a missing window falls back to the window this device already uses.
    if (!actual.hDeviceWindow) {
        actual.hDeviceWindow = parameters_.hDeviceWindow;
    }
    ResolveBackBufferSize(actual);
    ApplyWindowMode(actual);
    ApplyParameters(actual);
    *parameters = actual;
    life_ = Life::Operational;
    return D3D_OK;
}

// Hands out the stored interface with one added reference, which the caller must release.
HRESULT Device9::GetDirect3D(IDirect3D9** direct3D)
{
    if (!direct3D) {
        return D3DERR_INVALIDCALL;
    }
    *direct3D = direct3D_.Get();
    direct3D_->AddRef();
    return D3D_OK;
}

HRESULT Device9::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) {
        return D3DERR_INVALIDCALL;
    }
    *caps = caps_;
    return D3D_OK;
}

// Only swap chain 0 exists. The mode is always read from the default adapter, not from the adapter
// the device was created on.
HRESULT Device9::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode) {
        return D3DERR_INVALIDCALL;
    }
    return direct3D_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, mode);
}

// Only the flag is tracked, to reject nested BeginScene and unmatched EndScene. Draws do not
// consult it, and ApplyParameters clears it on Reset.
HRESULT Device9::BeginScene()
{
    if (inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device9::EndScene()
{
    if (!inScene_) {
        return D3DERR_INVALIDCALL;
    }
    inScene_ = false;
    return D3D_OK;
}

// Source and destination rects, window override and dirty region are ignored.
// PRESENTATION_INTERVAL_IMMEDIATE maps to swap interval 0; every other value, including DEFAULT
// and ONE, maps to 1.
HRESULT Device9::Present(const RECT*, const RECT*, HWND, const void*)
{
    std::unique_lock lock(mutex_);
    if (life_ != Life::Operational) {
        return D3DERR_DEVICELOST;
    }
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return D3DERR_DRIVERINTERNALERROR;
    }
    const int interval = parameters_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    Renderer().Present(*backBuffer_, interval);
    CheckGlErrors("Present");
    return D3D_OK;
}

// Each call makes a new SwapChain9 over shared_, so two calls return two distinct objects, each
// owned by the caller.
HRESULT Device9::GetSwapChain(UINT swapChain, IDirect3DSwapChain9** swapChainOut)
{
    if (!swapChainOut) {
        return D3DERR_INVALIDCALL;
    }
    *swapChainOut = nullptr;
    if (swapChain != 0) {
        return D3DERR_INVALIDCALL;
    }
    *swapChainOut = new SwapChain9(shared_);
    return D3D_OK;
}

// Arguments are checked before the life state, so bad calls fail even on a lost device, while a
// valid clear on a non-operational device returns D3D_OK and does nothing. Z or stencil flags need
// a bound depth surface. The clear covers all four colour slots, with empty slots passed as null,
// and uses the current viewport.
HRESULT Device9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    std::unique_lock lock(mutex_);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && !depthStencil_) {
        return D3DERR_INVALIDCALL;
    }
    if (count > 0 && !rects) {
        return D3DERR_INVALIDCALL;
    }
    if (life_ != Life::Operational) {
        return D3D_OK;
    }
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return D3DERR_DRIVERINTERNALERROR;
    }
    GlRenderer::Targets targets;
    for (int i = 0; i < 4; ++i) {
        targets.colors[i] = static_cast<Surface9*>(renderTargets_[i].Get());
    }
    targets.depthStencil = static_cast<Surface9*>(depthStencil_.Get());
    Renderer().Clear(targets, state_.viewport, count, rects, flags, color, z, stencil);
    CheckGlErrors("Clear");
    return D3D_OK;
}

// Depth-stencil formats are always refused, and sizes must lie within the caps, which Create may
// have patched. Render-target textures must live in D3DPOOL_DEFAULT and use an uncompressed
// format. levels and pool are passed on unchecked.
HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture9** texture, HANDLE*)
{
    if (!texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || info->depthStencil || width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || info->compressed)) {
        return D3DERR_INVALIDCALL;
    }
    *texture = new Texture9(shared_, width, height, levels, usage, *info, pool);
    return D3D_OK;
}

// Volume textures take no usage flags and no compressed or depth formats, and every dimension must
// lie within MaxVolumeExtent. When that cap comes from a probed extent of 0, every volume texture
// is refused.
HRESULT Device9::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE*)
{
    if (!texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || info->depthStencil || info->compressed || usage != 0 || width == 0 || height == 0 || depth == 0 ||
        width > caps_.MaxVolumeExtent || height > caps_.MaxVolumeExtent || depth > caps_.MaxVolumeExtent) {
        return D3DERR_INVALIDCALL;
    }
    *texture = new VolumeTexture9(shared_, width, height, depth, levels, *info, pool);
    return D3D_OK;
}

// Only a zero length is refused; usage, FVF and pool are passed on unchecked.
HRESULT Device9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer9** buffer, HANDLE*)
{
    if (!buffer) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new VertexBuffer9(shared_, length, usage, fvf, pool);
    return D3D_OK;
}

// Besides a zero length, only 16-bit and 32-bit index formats are accepted.
HRESULT Device9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    if (!buffer) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new IndexBuffer9(shared_, length, usage, format, pool);
    return D3D_OK;
}

// Multisample type, quality and the lockable flag are ignored. Unlike textures, the size is not
// checked against the caps.
HRESULT Device9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                    IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || info->compressed || info->depthStencil || width == 0 || height == 0) {
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface9(shared_, Surface9::Kind::RenderTarget, width, height, *info, false);
    return D3D_OK;
}

// Multisample settings and the discard flag are ignored; only a depth-stencil format of non-zero
// size is accepted.
HRESULT Device9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD,
                                           BOOL, IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || !info->depthStencil || width == 0 || height == 0) {
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface9(shared_, Surface9::Kind::DepthStencil, width, height, *info, false);
    return D3D_OK;
}

// ReadElements parses the caller's element array into list; if it refuses, the output stays null.
HRESULT Device9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration) {
        return D3DERR_INVALIDCALL;
    }
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    if (!VertexDeclaration9::ReadElements(elements, list)) {
        return D3DERR_INVALIDCALL;
    }
    *declaration = new VertexDeclaration9(shared_, std::move(list));
    return D3D_OK;
}

// The type is only range-checked and is not passed on, so every accepted type builds a StateBlock9
// for this device that captures at once.
HRESULT Device9::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock)
{
    if (!stateBlock || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE) {
        return D3DERR_INVALIDCALL;
    }
    auto* block = new StateBlock9(this);
    block->Capture();
    *stateBlock = block;
    return D3D_OK;
}

// FromCode returns null for code it rejects; that is reported as D3DERR_INVALIDCALL with the
// output left null.
HRESULT Device9::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (!shader) {
        return D3DERR_INVALIDCALL;
    }
    *shader = PixelShader9::FromCode(shared_, function);
    return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device9::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (!shader) {
        return D3DERR_INVALIDCALL;
    }
    *shader = VertexShader9::FromCode(shared_, function);
    return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

// Only Texture9 pairs pass the dynamic_cast, so volume textures and other kinds are refused. The
// source must be in system memory and the destination in any other pool. No device lock is taken
// here; the copy's result is returned as is.
HRESULT Device9::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination)
{
    auto* from = dynamic_cast<Texture9*>(source);
    auto* to = dynamic_cast<Texture9*>(destination);
    if (!from || !to || from->Pool() != D3DPOOL_SYSTEMMEM || to->Pool() == D3DPOOL_SYSTEMMEM) {
        return D3DERR_INVALIDCALL;
    }
    return to->CopyLevelsFrom(*from);
}

// Builds a program from two GLSL sources. On the rendering thread it is compiled at once with
// PrepareGl, and a result of 0 releases the object and returns D3DERR_INVALIDCALL. From any other
// thread PrepareGl is not called here, so bad source is not caught at creation.
HRESULT Device9::CreateProgram(const char* vertexSource, const char* fragmentSource, IDirect3DProgram9** program)
{
    if (!program || !vertexSource || !fragmentSource) {
        return D3DERR_INVALIDCALL;
    }
    *program = nullptr;
    auto* created = new Program9(shared_, vertexSource, fragmentSource);
    // The lock is taken only after construction and covers the thread test and the GL build.
    std::lock_guard lock(mutex_);
    if (Renderer().IsRenderingThread() && created->PrepareGl(D3DCMP_ALWAYS) == 0) {
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *program = created;
    return D3D_OK;
}

// Only swap chain 0 and back buffer 0 exist, and the buffer type is ignored. The surface returned
// is the current backBuffer_, which Reset replaces; holding it un-released makes Reset fail.
HRESULT Device9::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (swapChain != 0 || backBuffer != 0 || !surface) {
        return D3DERR_INVALIDCALL;
    }
    std::lock_guard lock(mutex_);
    *surface = backBuffer_.Share();
    return D3D_OK;
}

// Slot 0 can never be emptied, while slots 1..3 accept null to unbind. Only colour targets are
// accepted. Binding slot 0 resets the viewport to the whole new target with depth range 0..1;
// other slots leave the viewport alone.
HRESULT Device9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface)
{
    const StateThreadCheck::Use use(stateThreads_, "SetRenderTarget");
    if (index >= 4 || (index == 0 && !surface) || (surface && !IsColorTarget(surface))) {
        return D3DERR_INVALIDCALL;
    }
    renderTargets_[index].Reset(surface);
    if (index == 0) {
        // A new first target resets the viewport to cover it.
        auto* target = static_cast<Surface9*>(surface);
        state_.viewport = D3DVIEWPORT9{0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    }
    return D3D_OK;
}

// An empty slot yields D3DERR_NOTFOUND with a null output.
HRESULT Device9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    const StateThreadCheck::Use use(stateThreads_, "GetRenderTarget");
    if (index >= 4 || !surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = renderTargets_[index].Share();
    if (!*surface) {
        return D3DERR_NOTFOUND;
    }
    return D3D_OK;
}

// Null unbinds the depth surface, after which Clear with Z or stencil flags fails; a non-null
// surface must be of the DepthStencil kind.
HRESULT Device9::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    const StateThreadCheck::Use use(stateThreads_, "SetDepthStencilSurface");
    if (surface && static_cast<Surface9*>(surface)->GetKind() != Surface9::Kind::DepthStencil) {
        return D3DERR_INVALIDCALL;
    }
    depthStencil_.Reset(surface);
    return D3D_OK;
}

HRESULT Device9::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    const StateThreadCheck::Use use(stateThreads_, "GetDepthStencilSurface");
    if (!surface) {
        return D3DERR_INVALIDCALL;
    }
    *surface = depthStencil_.Share();
    if (!*surface) {
        return D3DERR_NOTFOUND;
    }
    return D3D_OK;
}

// Both surfaces must be distinct colour targets, and a null rect means the whole surface. Each
// rect must be non-empty and lie inside its surface, so on a 256x256 source {0,0,256,257} fails
// because bottom exceeds the height. The two rects may differ in size; the blit filters linearly
// only for D3DTEXF_LINEAR. On a non-operational device it returns D3D_OK without blitting.
HRESULT Device9::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                             const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    if (!source || !destination || source == destination || !IsColorTarget(source) || !IsColorTarget(destination)) {
        return D3DERR_INVALIDCALL;
    }
    auto* from = static_cast<Surface9*>(source);
    auto* to = static_cast<Surface9*>(destination);
    const auto whole = [](Surface9* surface) {
        return RECT{0, 0, static_cast<LONG>(surface->Width()), static_cast<LONG>(surface->Height())};
    };
    const RECT fromRect = sourceRect ? *sourceRect : whole(from);
    const RECT toRect = destRect ? *destRect : whole(to);
    const auto inside = [](const RECT& rect, Surface9* surface) {
        return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
               rect.right <= static_cast<LONG>(surface->Width()) && rect.bottom <= static_cast<LONG>(surface->Height());
    };
    if (!inside(fromRect, from) || !inside(toRect, to)) {
        return D3DERR_INVALIDCALL;
    }
    std::unique_lock lock(mutex_);
    if (life_ != Life::Operational) {
        return D3D_OK;
    }
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return D3DERR_DRIVERINTERNALERROR;
    }
    Renderer().Blit(*from, fromRect, *to, toRect, filter == D3DTEXF_LINEAR);
    return D3D_OK;
}

// The destination must be a level of a system-memory texture with the same width and height as the
// render target; formats are not compared. Pixels are read as RGBA bytes and stored through the
// container. Unlike StretchRect, a non-operational device gives D3DERR_DEVICELOST here.
HRESULT Device9::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    if (!renderTarget || !destination || !IsColorTarget(renderTarget)) {
        return D3DERR_INVALIDCALL;
    }
    auto* from = static_cast<Surface9*>(renderTarget);
    auto* to = static_cast<Surface9*>(destination);
    if (to->GetKind() != Surface9::Kind::TextureLevel || to->Container()->Pool() != D3DPOOL_SYSTEMMEM ||
        to->Width() != from->Width() || to->Height() != from->Height()) {
        return D3DERR_INVALIDCALL;
    }
    std::vector<std::uint8_t> rgba;
    {
        std::unique_lock lock(mutex_);
        if (life_ != Life::Operational) {
            return D3DERR_DEVICELOST;
        }
        GlRenderer::Use use(Renderer(), lock);
        if (!use) {
            return D3DERR_DRIVERINTERNALERROR;
        }
        if (!Renderer().ReadPixels(*from, rgba)) {
            return D3DERR_INVALIDCALL;
        }
    }
    return to->Container()->StoreRgba(to->Level(), rgba);
}

// Zero width or height is refused. Position, size and MinZ/MaxZ are not checked against the bound
// target.
HRESULT Device9::SetViewport(const D3DVIEWPORT9* viewport)
{
    const StateThreadCheck::Use use(stateThreads_, "SetViewport");
    if (!viewport || viewport->Width == 0 || viewport->Height == 0) {
        return D3DERR_INVALIDCALL;
    }
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT Device9::GetViewport(D3DVIEWPORT9* viewport)
{
    const StateThreadCheck::Use use(stateThreads_, "GetViewport");
    if (!viewport) {
        return D3DERR_INVALIDCALL;
    }
    *viewport = state_.viewport;
    return D3D_OK;
}

// Only the index is bounds-checked; values are stored as given and read at draw time, for example
// TEXTUREFACTOR in SetFixedUniforms.
HRESULT Device9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    const StateThreadCheck::Use use(stateThreads_, "SetRenderState");
    if (state >= kD3DRenderStateCount) {
        return D3DERR_INVALIDCALL;
    }
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    const StateThreadCheck::Use use(stateThreads_, "GetRenderState");
    if (state >= kD3DRenderStateCount || !value) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.renderStates[state];
    return D3D_OK;
}

// SamplerSlot turns the sampler number into an index into samplerStates, and a negative result
// refuses the call.
HRESULT Device9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    const StateThreadCheck::Use use(stateThreads_, "SetSamplerState");
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || type >= kD3DSamplerStateCount) {
        return D3DERR_INVALIDCALL;
    }
    state_.samplerStates[slot][type] = value;
    return D3D_OK;
}

HRESULT Device9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    const StateThreadCheck::Use use(stateThreads_, "GetSamplerState");
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || type >= kD3DSamplerStateCount || !value) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.samplerStates[slot][type];
    return D3D_OK;
}

// Stage numbers index stageStates directly, without SamplerSlot; only stage 0 feeds
// FixedProgramFor.
HRESULT Device9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    const StateThreadCheck::Use use(stateThreads_, "SetTextureStageState");
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    const StateThreadCheck::Use use(stateThreads_, "GetTextureStageState");
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount || !value) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

// Texture stages go through the same SamplerSlot mapping as sampler states. Null unbinds, and the
// texture's type is not checked here.
HRESULT Device9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    const StateThreadCheck::Use use(stateThreads_, "SetTexture");
    const int slot = SamplerSlot(stage);
    if (slot < 0) {
        return D3DERR_INVALIDCALL;
    }
    state_.textures[slot].Reset(texture);
    return D3D_OK;
}

HRESULT Device9::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    const StateThreadCheck::Use use(stateThreads_, "GetTexture");
    const int slot = SamplerSlot(stage);
    if (slot < 0 || !texture) {
        return D3DERR_INVALIDCALL;
    }
    *texture = state_.textures[slot].Share();
    return D3D_OK;
}

// Only WORLD, VIEW and PROJECTION are kept; every other transform, including texture transforms
// and extra world matrices, is refused.
HRESULT Device9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    const StateThreadCheck::Use use(stateThreads_, "SetTransform");
    if (!matrix) {
        return D3DERR_INVALIDCALL;
    }
    switch (state) {
    case D3DTS_WORLD: state_.world = *matrix; return D3D_OK;
    case D3DTS_VIEW: state_.view = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: state_.projection = *matrix; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HRESULT Device9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    const StateThreadCheck::Use use(stateThreads_, "GetTransform");
    if (!matrix) {
        return D3DERR_INVALIDCALL;
    }
    switch (state) {
    case D3DTS_WORLD: *matrix = state_.world; return D3D_OK;
    case D3DTS_VIEW: *matrix = state_.view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = state_.projection; return D3D_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

// Null is accepted. fvf is left as it was, but CurrentElements prefers a set declaration over it.
HRESULT Device9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    const StateThreadCheck::Use use(stateThreads_, "SetVertexDeclaration");
    state_.declaration.Reset(declaration);
    return D3D_OK;
}

HRESULT Device9::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    const StateThreadCheck::Use use(stateThreads_, "GetVertexDeclaration");
    if (!declaration) {
        return D3DERR_INVALIDCALL;
    }
    *declaration = state_.declaration.Share();
    return D3D_OK;
}

HRESULT Device9::SetFVF(DWORD fvf)
{
    const StateThreadCheck::Use use(stateThreads_, "SetFVF");
    // Setting a vertex format replaces the declaration, as it does on the platform.
    state_.fvf = fvf;
    // FVF 0 keeps any declaration; with none set, CurrentElements then derives elements from FVF
    // 0.
    if (fvf != 0) {
        state_.declaration.Reset(nullptr);
    }
    return D3D_OK;
}

HRESULT Device9::GetFVF(DWORD* fvf)
{
    const StateThreadCheck::Use use(stateThreads_, "GetFVF");
    if (!fvf) {
        return D3DERR_INVALIDCALL;
    }
    *fvf = state_.fvf;
    return D3D_OK;
}

// Offset and stride are stored unchecked; DrawPrimitive uses them in its range check.
HRESULT Device9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride)
{
    const StateThreadCheck::Use use(stateThreads_, "SetStreamSource");
    if (stream >= kD3DStreamCount) {
        return D3DERR_INVALIDCALL;
    }
    state_.streams[stream].Reset(buffer);
    state_.streamOffsets[stream] = offsetInBytes;
    state_.streamStrides[stream] = stride;
    return D3D_OK;
}

HRESULT Device9::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offsetInBytes, UINT* stride)
{
    const StateThreadCheck::Use use(stateThreads_, "GetStreamSource");
    if (stream >= kD3DStreamCount || !buffer || !offsetInBytes || !stride) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = state_.streams[stream].Share();
    *offsetInBytes = state_.streamOffsets[stream];
    *stride = state_.streamStrides[stream];
    return D3D_OK;
}

HRESULT Device9::SetIndices(IDirect3DIndexBuffer9* indices)
{
    const StateThreadCheck::Use use(stateThreads_, "SetIndices");
    state_.indices.Reset(indices);
    return D3D_OK;
}

HRESULT Device9::GetIndices(IDirect3DIndexBuffer9** indices)
{
    const StateThreadCheck::Use use(stateThreads_, "GetIndices");
    if (!indices) {
        return D3DERR_INVALIDCALL;
    }
    *indices = state_.indices.Share();
    return D3D_OK;
}

HRESULT Device9::SetVertexShader(IDirect3DVertexShader9* shader)
{
    const StateThreadCheck::Use use(stateThreads_, "SetVertexShader");
    if (shader && !dynamic_cast<VertexShader9*>(shader)) {
        return D3DERR_INVALIDCALL;
    }
    state_.vertexShader.Reset(shader);
    // A program stands for the shader pair an effect pass set: setting a shader leaves it.
    state_.program.Reset(nullptr);
    return D3D_OK;
}

HRESULT Device9::GetVertexShader(IDirect3DVertexShader9** shader)
{
    const StateThreadCheck::Use use(stateThreads_, "GetVertexShader");
    if (!shader) {
        return D3DERR_INVALIDCALL;
    }
    *shader = state_.vertexShader.Share();
    return D3D_OK;
}

// The range test is written as count > limit - start so it cannot wrap: with a limit of L, start
// L-2 and count 3 fails since 3 > 2. Each register whose four floats actually change is stamped
// with the next serial, registers_.serial + 1. Unchanged registers keep their old stamp, and
// registers_.serial advances only when something changed, so writing the same values again bumps
// nothing.
HRESULT Device9::SetShaderConstants(bool vertex, UINT startRegister, const float* data, UINT count)
{
    const UINT limit = vertex ? ShaderRegisterFiles::kVertex : ShaderRegisterFiles::kPixel;
    if (!data || startRegister > limit || count > limit - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    // file points at the vertex or pixel register array, four floats per register, and serials at
    // its matching stamp array.
    float(*file)[4] = vertex ? registers_.vertex : registers_.pixel;
    std::uint64_t* serials = vertex ? registers_.vertexSerial : registers_.pixelSerial;
    const std::uint64_t serial = registers_.serial + 1;
    bool changed = false;
    for (UINT i = 0; i < count; ++i) {
        float* target = file[startRegister + i];
        if (std::memcmp(target, data + i * 4, sizeof(float) * 4) != 0) {
            std::memcpy(target, data + i * 4, sizeof(float) * 4);
            serials[startRegister + i] = serial;
            changed = true;
        }
    }
    if (changed) {
        registers_.serial = serial;
    }
    return D3D_OK;
}

HRESULT Device9::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount)
{
    const StateThreadCheck::Use use(stateThreads_, "SetVertexShaderConstantF");
    return SetShaderConstants(true, startRegister, data, vector4fCount);
}

HRESULT Device9::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount)
{
    const StateThreadCheck::Use use(stateThreads_, "SetPixelShaderConstantF");
    return SetShaderConstants(false, startRegister, data, vector4fCount);
}

// Uses the same bound as the setter; a count of 0 copies nothing.
HRESULT Device9::GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount)
{
    const StateThreadCheck::Use use(stateThreads_, "GetVertexShaderConstantF");
    if (!data || startRegister > ShaderRegisterFiles::kVertex ||
        vector4fCount > ShaderRegisterFiles::kVertex - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(data, registers_.vertex[startRegister], sizeof(float) * 4 * vector4fCount);
    return D3D_OK;
}

HRESULT Device9::GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount)
{
    const StateThreadCheck::Use use(stateThreads_, "GetPixelShaderConstantF");
    if (!data || startRegister > ShaderRegisterFiles::kPixel ||
        vector4fCount > ShaderRegisterFiles::kPixel - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(data, registers_.pixel[startRegister], sizeof(float) * 4 * vector4fCount);
    return D3D_OK;
}

// Like SetVertexShader, only the concrete class is accepted, and any effect program is dropped.
HRESULT Device9::SetPixelShader(IDirect3DPixelShader9* shader)
{
    const StateThreadCheck::Use use(stateThreads_, "SetPixelShader");
    if (shader && !dynamic_cast<PixelShader9*>(shader)) {
        return D3DERR_INVALIDCALL;
    }
    state_.pixelShader.Reset(shader);
    state_.program.Reset(nullptr);
    return D3D_OK;
}

HRESULT Device9::GetPixelShader(IDirect3DPixelShader9** shader)
{
    const StateThreadCheck::Use use(stateThreads_, "GetPixelShader");
    if (!shader) {
        return D3DERR_INVALIDCALL;
    }
    *shader = state_.pixelShader.Share();
    return D3D_OK;
}

// The program is not type-checked. While set it overrides both shaders in DrawProgram, and any
// later SetVertexShader or SetPixelShader clears it.
HRESULT Device9::SetProgram(IDirect3DProgram9* program)
{
    const StateThreadCheck::Use use(stateThreads_, "SetProgram");
    state_.program.Reset(program);
    return D3D_OK;
}

HRESULT Device9::GetProgram(IDirect3DProgram9** program)
{
    const StateThreadCheck::Use use(stateThreads_, "GetProgram");
    if (!program) {
        return D3DERR_INVALIDCALL;
    }
    *program = state_.program.Share();
    return D3D_OK;
}

// A set declaration wins. Otherwise elements are derived from the FVF and cached per FVF value in
// fvfElements_, so each value is converted once. References into that map stay valid when later
// formats are added.
const std::vector<D3DVERTEXELEMENT9>& Device9::CurrentElements()
{
    if (state_.declaration) {
        return static_cast<VertexDeclaration9*>(state_.declaration.Get())->Elements();
    }
    auto found = fvfElements_.find(state_.fvf);
    if (found == fvfElements_.end()) {
        found = fvfElements_.emplace(state_.fvf, VertexDeclaration9::ElementsFromFvf(state_.fvf)).first;
    }
    return found->second;
}

// Picks the draw program in order: effect program, then the vertex shader's pairing with the pixel
// shader. A model 3 pixel shader without a vertex shader gives null, which Draw treats as a silent
// skip. Otherwise the fixed vertex stage is used with either the pixel shader's program or a fixed
// fragment stage. Position is treated as pretransformed when any element uses POSITIONT.
Program9* Device9::DrawProgram(const std::vector<D3DVERTEXELEMENT9>& elements)
{
    if (state_.program) {
        return static_cast<Program9*>(state_.program.Get());
    }
    auto* pixelShader = static_cast<PixelShader9*>(state_.pixelShader.Get());
    if (state_.vertexShader) {
        return static_cast<VertexShader9*>(state_.vertexShader.Get())->PairProgram(pixelShader);
    }
    if (pixelShader && pixelShader->IsModel3()) {
        return nullptr;
    }
    FixedSettings settings;
    for (const D3DVERTEXELEMENT9& element : elements) {
        settings.pretransformed = settings.pretransformed || element.Usage == D3DDECLUSAGE_POSITIONT;
    }
    // A pixel shader replaces texture stage 0; the vertex stage stays the fixed one.
    Program9& fixed = pixelShader ? pixelShader->Program(settings.pretransformed) : FixedProgramFor(settings);
    if (pixelShader) {
        pixelShader->SetBumpUniforms(fixed, state_.stageStates);
    }
    SetFixedUniforms(fixed, settings.pretransformed);
    return &fixed;
}

// The cache key is the caller's pretransformed flag, whether stage 0 has a texture, and stage 0's
// colour and alpha ops and arguments (arguments masked with 0x3F). Other stages never change the
// choice. A new key builds one Program9, looks up every fixed uniform name up front and points the
// fixed texture sampler at unit 0. fixedPrograms_ then holds that reference for the device's life.
Program9& Device9::FixedProgramFor(FixedSettings settings)
{
    settings.textured = static_cast<bool>(state_.textures[0]);
    const DWORD* stage = state_.stageStates[0];
    settings.colorOp = stage[D3DTSS_COLOROP];
    settings.colorArg1 = stage[D3DTSS_COLORARG1] & 0x3F;
    settings.colorArg2 = stage[D3DTSS_COLORARG2] & 0x3F;
    settings.alphaOp = stage[D3DTSS_ALPHAOP];
    settings.alphaArg1 = stage[D3DTSS_ALPHAARG1] & 0x3F;
    settings.alphaArg2 = stage[D3DTSS_ALPHAARG2] & 0x3F;
    auto found = fixedPrograms_.find(settings);
    if (found == fixedPrograms_.end()) {
        ComRef<Program9> program(new Program9(shared_, FixedVertexProgram(settings), FixedFragmentProgram(settings)),
                                 ComRef<Program9>::kAdopt);
        for (const char* name : kFixedUniformNames) {
            program->GetUniformHandle(name);
        }
        const INT stage0 = 0;
        program->SetInts(kFixedTexture, &stage0, 1);
        found = fixedPrograms_.emplace(settings, std::move(program)).first;
    }
    return *found->second;
}

// Pretransformed draws get the viewport X, Y, width and height as floats. Other draws get
// world*view*projection as 16 row-major floats. The ARGB texture factor is unpacked to RGBA in
// 0..1, so 0x80FF0000 gives (1, 0, 0, 0.502).
void Device9::SetFixedUniforms(Program9& fixed, bool pretransformed)
{
    if (pretransformed) {
        const D3DVIEWPORT9& vp = state_.viewport;
        const float viewport[4] = {static_cast<float>(vp.X), static_cast<float>(vp.Y), static_cast<float>(vp.Width),
                                   static_cast<float>(vp.Height)};
        fixed.SetFloats(kFixedViewport, viewport, 4);
    } else {
        const D3DMATRIX transform = Multiply(Multiply(state_.world, state_.view), state_.projection);
        fixed.SetFloats(kFixedTransform, &transform.m[0][0], 16);
    }
    const DWORD factor = state_.renderStates[D3DRS_TEXTUREFACTOR];
    const float textureFactor[4] = {((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
                                    (factor & 0xFF) / 255.0f, ((factor >> 24) & 0xFF) / 255.0f};
    fixed.SetFloats(kFixedTextureFactor, textureFactor, 4);
}

// The caller holds mutex_ and passes its lock on to the renderer's Use. The index check runs after
// the life check, so a lost device accepts even draws with no index buffer. A null program also
// returns D3D_OK without drawing. All four colour slots and the depth binding go to the renderer
// with state_, the chosen program, the elements and the constant registers.
HRESULT Device9::Draw(const DrawRequest& request, std::unique_lock<std::mutex>& lock)
{
    if (life_ != Life::Operational) {
        return D3D_OK;  // a lost device accepts draws and shows nothing
    }
    if (request.needsIndices && !state_.indices) {
        return D3DERR_INVALIDCALL;
    }
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return D3DERR_DRIVERINTERNALERROR;
    }
    const std::vector<D3DVERTEXELEMENT9>& elements = CurrentElements();
    Program9* program = DrawProgram(elements);
    if (!program) {
        return D3D_OK;
    }
    GlRenderer::Targets targets;
    for (int i = 0; i < 4; ++i) {
        targets.colors[i] = static_cast<Surface9*>(renderTargets_[i].Get());
    }
    targets.depthStencil = static_cast<Surface9*>(depthStencil_.Get());
    Renderer().Draw(targets, state_, *program, elements, request.call, &registers_);
    CheckGlErrors("Draw");
    return D3D_OK;
}

// A zero vertex count is refused. Each element's stream must be bound and hold the last vertex
// used. For example, with stride 32, stream offset 0, element offset 12, a 12-byte element, start
// 0 and 6 vertices, the end is 12 + 5*32 + 12 = 184 bytes. This check runs before the life check.
HRESULT Device9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const UINT vertexCount = VertexCountOf(type, primitiveCount);
    if (vertexCount == 0) {
        return D3DERR_INVALIDCALL;
    }
    std::unique_lock lock(mutex_);
    // Every stream the vertices come from must hold them.
    for (const D3DVERTEXELEMENT9& element : CurrentElements()) {
        IDirect3DVertexBuffer9* buffer = state_.streams[element.Stream].Get();
        if (!buffer) {
            return D3DERR_INVALIDCALL;
        }
        D3DVERTEXBUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        const std::uint64_t end = state_.streamOffsets[element.Stream] + element.Offset +
                                  static_cast<std::uint64_t>(startVertex + vertexCount - 1) *
                                      state_.streamStrides[element.Stream] +
                                  VertexDeclaration9::TypeSize(element.Type);
        if (end > desc.Size) {
            return D3DERR_INVALIDCALL;
        }
    }
    DrawRequest request;
    request.call.type = type;
    request.call.vertexCount = vertexCount;
    request.call.startVertex = startVertex;
    return Draw(request, lock);
}

// minVertexIndex and numVertices are ignored and vertex streams are not range-checked. Only the
// index range is checked: with 16-bit indices, start 10 and 6 indices need (10 + 6) * 2 = 32 bytes
// in the buffer.
HRESULT Device9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                      UINT primitiveCount)
{
    const UINT indexCount = VertexCountOf(type, primitiveCount);
    if (indexCount == 0) {
        return D3DERR_INVALIDCALL;
    }
    std::unique_lock lock(mutex_);
    auto* indices = static_cast<IndexBuffer9*>(state_.indices.Get());
    if (!indices) {
        return D3DERR_INVALIDCALL;
    }
    D3DINDEXBUFFER_DESC desc{};
    indices->GetDesc(&desc);
    if ((static_cast<std::uint64_t>(startIndex) + indexCount) * indices->IndexSize() > desc.Size) {
        return D3DERR_INVALIDCALL;
    }
    DrawRequest request;
    request.call.type = type;
    request.call.vertexCount = indexCount;
    request.call.indexed = true;
    request.call.indexSize = indices->IndexSize();
    request.call.startIndex = startIndex;
    request.call.baseVertex = baseVertexIndex;
    request.needsIndices = true;
    return Draw(request, lock);
}

// Runs after every user-pointer draw, whether it succeeded or not.
void Device9::ForgetUserData(bool indices)
{
    // Drawing from the caller's memory leaves stream 0 (and the indices) unset, as on the
    // platform.
    state_.streams[0].Reset(nullptr);
    state_.streamOffsets[0] = 0;
    state_.streamStrides[0] = 0;
    if (indices) {
        state_.indices.Reset(nullptr);
    }
}

// Vertices come from caller memory: vertexCount * vertexStride bytes at vertexData, laid out by
// the current declaration or FVF.
HRESULT Device9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                 UINT vertexStride)
{
    const UINT vertexCount = VertexCountOf(type, primitiveCount);
    if (vertexCount == 0 || !vertexData || vertexStride == 0) {
        return D3DERR_INVALIDCALL;
    }
    std::unique_lock lock(mutex_);
    DrawRequest request;
    request.call.type = type;
    request.call.vertexCount = vertexCount;
    request.call.userVertices = vertexData;
    request.call.userVertexBytes = vertexCount * vertexStride;
    request.call.userStride = vertexStride;
    const HRESULT result = Draw(request, lock);
    ForgetUserData(false);
    return result;
}

// The vertex byte count covers vertices 0 through minVertexIndex + numVertices - 1, so vertexData
// must start at vertex 0. For example, min 4, count 8 and stride 20 give 240 bytes. needsIndices
// stays false because the indices are the caller's; the bound index buffer is cleared afterwards
// anyway.
HRESULT Device9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                        UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                        const void* vertexData, UINT vertexStride)
{
    const UINT indexCount = VertexCountOf(type, primitiveCount);
    if (indexCount == 0 || !indexData || !vertexData || vertexStride == 0 || numVertices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    std::unique_lock lock(mutex_);
    DrawRequest request;
    request.call.type = type;
    request.call.vertexCount = indexCount;
    request.call.indexed = true;
    request.call.indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // The indices reach vertices minVertexIndex .. minVertexIndex + numVertices - 1 of vertexData.
    request.call.userVertices = vertexData;
    request.call.userVertexBytes = (minVertexIndex + numVertices) * vertexStride;
    request.call.userStride = vertexStride;
    request.call.userIndices = indexData;
    const HRESULT result = Draw(request, lock);
    ForgetUserData(true);
    return result;
}

// Copies state_ only; the constant registers, the bound render targets and the depth binding are
// not part of it.
void Device9::CopyState(DeviceState& out)
{
    const StateThreadCheck::Use use(stateThreads_, "CopyState");
    out = state_;
}

void Device9::ApplyState(const DeviceState& in)
{
    const StateThreadCheck::Use use(stateThreads_, "ApplyState");
    state_ = in;
}

// Enters Lost with a poll budget that TestCooperativeLevel spends before moving to NotReset.
void Device9::ForceLoss(UINT pollsBeforeResettable)
{
    std::lock_guard lock(mutex_);
    life_ = Life::Lost;
    pollsBeforeResettable_ = pollsBeforeResettable;
}

// Calls the free Host::IssueInvalidGlEnum with the context current; the qualified name is needed
// because this member has the same name. It does nothing if the context cannot be made current.
void Device9::IssueInvalidGlEnum()
{
    std::unique_lock lock(mutex_);
    GlRenderer::Use use(Renderer(), lock);
    if (use)
        Host::IssueInvalidGlEnum();
}

// Reads a renderer counter under the mutex without making the context current.
std::uint64_t Device9::GlStateCallCount()
{
    std::lock_guard lock(mutex_);
    return Renderer().Cache().CallCount();
}

std::uint64_t Device9::GlDrawCallCount()
{
    std::lock_guard lock(mutex_);
    return Renderer().Cache().Draws().IssuedCount();
}

// Switches draw batching only when the context can be made current; otherwise the call is silently
// ignored.
void Device9::SetDrawBatching(bool enabled)
{
    std::unique_lock lock(mutex_);
    GlRenderer::Use use(Renderer(), lock);
    if (use) {
        Renderer().Cache().Draws().SetEnabled(enabled);
    }
}

std::uint64_t Device9::GlDepthStencilClearCount()
{
    std::lock_guard lock(mutex_);
    return Renderer().DepthStencilClearCount();
}

void Device9::SetHoldingClears(bool enabled)
{
    std::unique_lock lock(mutex_);
    GlRenderer::Use use(Renderer(), lock);
    if (use) {
        Renderer().SetHoldingClears(enabled);
    }
}

// Returns false when the context cannot be made current; otherwise the renderer's window readback
// fills rgba and the size.
bool Device9::ReadWindowPixels(std::vector<std::uint8_t>& rgba, UINT& width, UINT& height)
{
    std::unique_lock lock(mutex_);
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return false;
    }
    return Renderer().ReadWindow(rgba, width, height);
}

// Lets go of the context under the mutex without making it current first.
void Device9::LetGoOfContext()
{
    std::lock_guard lock(mutex_);
    Renderer().LetGo();
}

std::uint64_t Device9::FrameCopyCount()
{
    std::lock_guard lock(mutex_);
    return Renderer().FrameCopyCount();
}

// width and height are filled from the surface once the context is held, even if the readback then
// fails. Unlike GetRenderTargetData there is no life check and no surface kind check.
bool Device9::ReadPixels(IDirect3DSurface9* surface, std::vector<std::uint8_t>& rgba, UINT& width, UINT& height)
{
    if (!surface) {
        return false;
    }
    std::unique_lock lock(mutex_);
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return false;
    }
    auto* concrete = static_cast<Surface9*>(surface);
    width = concrete->Width();
    height = concrete->Height();
    return Renderer().ReadPixels(*concrete, rgba);
}

// Same flow as ReadPixels, but the readback produces floats through ReadFloatPixels.
bool Device9::ReadFloatPixels(IDirect3DSurface9* surface, std::vector<float>& rgba, UINT& width, UINT& height)
{
    if (!surface) {
        return false;
    }
    std::unique_lock lock(mutex_);
    GlRenderer::Use use(Renderer(), lock);
    if (!use) {
        return false;
    }
    auto* concrete = static_cast<Surface9*>(surface);
    width = concrete->Width();
    height = concrete->Height();
    return Renderer().ReadFloatPixels(*concrete, rgba);
}

}  // namespace Host
