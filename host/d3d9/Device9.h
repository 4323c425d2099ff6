#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "host/d3d9/DeviceState.h"
#include "host/d3d9/FixedProgram.h"
#include "host/d3d9/IDirect3D9.h"
#include "host/d3d9/IDirect3DDevice9.h"
#include "host/d3d9/IDirect3DSurface9.h"
#include "host/d3d9/Program9.h"
#include "host/d3d9/RefCounted.h"
#include "host/d3d9/StateThreadCheck.h"

namespace Host {

struct DeviceShared;
class GlRenderer;
class Program9;
class Surface9;

// The device over OpenGL: the front keeps Direct3D's objects and states (with their rules and
// failure results); the renderer turns draws into GL.
class Device9 final : public RefCounted<IDirect3DDevice9> {
public:
    static HRESULT Create(IDirect3D9* direct3D, HWND window, const D3DCAPS9& caps,
                          D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion) override;
    HRESULT GetSwapChain(UINT swapChain, IDirect3DSwapChain9** swapChainOut) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multiSampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multiSampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override;
    HRESULT CreateProgram(const char* vertexSource, const char* fragmentSource, IDirect3DProgram9** program) override;

    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;

    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetProgram(IDirect3DProgram9* program) override;
    HRESULT GetProgram(IDirect3DProgram9** program) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;

    // State blocks.
    void CopyState(DeviceState& out);
    void ApplyState(const DeviceState& in);

    // Test hooks (see D3D9TestHooks.h).
    void ForceLoss(UINT pollsBeforeResettable);
    std::uint64_t GlStateCallCount();
    std::uint64_t GlDrawCallCount();
    void SetDrawBatching(bool enabled);
    std::uint64_t GlDepthStencilClearCount();
    void SetHoldingClears(bool enabled);
    void IssueInvalidGlEnum();
    // Rendering thread: the pixels of a colour surface of this device (RGBA, rows top first).
    bool ReadPixels(IDirect3DSurface9* surface, std::vector<std::uint8_t>& rgba, UINT& width, UINT& height);
    // A colour target's pixels as R, G, B, A floats, rows top first (float and 8-bit formats).
    bool ReadFloatPixels(IDirect3DSurface9* surface, std::vector<float>& rgba, UINT& width, UINT& height);
    // The window's pixels as last shown (R, G, B, A, rows top first).
    bool ReadWindowPixels(std::vector<std::uint8_t>& rgba, UINT& width, UINT& height);
    // Whole-frame copies between the back buffer and the window so far.
    std::uint64_t FrameCopyCount();
    // The calling thread lets go of the GL context if it holds it (see RenderingContext.h).
    void LetGoOfContext();

private:
    enum class Life { Operational, Lost, NotReset };

    Device9(IDirect3D9* direct3D, std::shared_ptr<DeviceShared> shared, const D3DCAPS9& caps);
    ~Device9() override;

    // Builds the implicit surfaces and the default states for parameters.
    void ApplyParameters(const D3DPRESENT_PARAMETERS& parameters);
    // At creation: the implicit surfaces get their GL objects and go into the window now rather
    // than in the first frame.
    void PlaceImplicitSurfaces();
    const std::vector<D3DVERTEXELEMENT9>& CurrentElements();
    // The program a draw uses: the one set, the shader pair's, or the fixed program for the
    // states with its values set from them. Null when the shaders set cannot draw.
    Program9* DrawProgram(const std::vector<D3DVERTEXELEMENT9>& elements);
    HRESULT SetShaderConstants(bool vertex, UINT startRegister, const float* data, UINT count);
    Program9& FixedProgramFor(FixedSettings settings);
    void SetFixedUniforms(Program9& program, bool pretransformed);
    // Common part of the draws, under the lock.
    HRESULT Draw(const struct DrawRequest& request, std::unique_lock<std::mutex>& lock);
    void ForgetUserData(bool indices);
    GlRenderer& Renderer();

    // Guards the device's life, the implicit surfaces and the GL context's hand-over for the
    // calls that run OpenGL; the states are the rendering thread's and take no lock (see
    // IDirect3DDevice9.h).
    std::mutex mutex_;
    ComRef<IDirect3D9> direct3D_;
    std::shared_ptr<DeviceShared> shared_;
    D3DCAPS9 caps_;
    D3DPRESENT_PARAMETERS parameters_{};
    DeviceState state_;
    // Stops test builds at a state call that breaks the thread rule above.
    StateThreadCheck stateThreads_;
    ComRef<IDirect3DSurface9> renderTargets_[4];
    ComRef<IDirect3DSurface9> depthStencil_;
    ComRef<Surface9> backBuffer_;
    ComRef<Surface9> autoDepthStencil_;  // may be empty
    std::map<FixedSettings, ComRef<Program9>> fixedPrograms_;
    Life life_ = Life::Operational;
    UINT pollsBeforeResettable_ = 0;
    bool inScene_ = false;
    std::map<DWORD, std::vector<D3DVERTEXELEMENT9>> fvfElements_;
    ShaderRegisterFiles registers_;
};

}  // namespace Host
