/*
 * Wraps a real device and forwards every device method to it. For a chosen set of creation, state,
 * shader, constant and draw methods, it first appends a DeviceCall to the public calls list, then
 * forwards; the other methods pass straight through with no record. The wrapper holds one
 * reference on the inner device from construction until its own destruction. The tests clear
 * calls, run renderer code against the wrapper, then read the log through Named and StateValues,
 * which return entries in the order the calls were made. The caller gets whatever the inner device
 * returns, and the record is kept even when that call fails.
 */
#pragma once

// A device that records the state, shader, constant and draw calls it forwards to a real
// (headless) device, for tests of what the effect renderer asks of the device.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/RefCounted.h"

namespace pfx::testing {

// One logged device call: its method name, up to three integer or pointer arguments packed into a,
// b and c, and the uploaded floats for constant uploads only. Which argument lands in which slot
// depends on the method, and unused slots stay 0.
struct DeviceCall {
    std::string name;
    std::uintptr_t a = 0;
    std::uintptr_t b = 0;
    std::uintptr_t c = 0;
    // Holds four floats per uploaded register, and stays empty when the upload passed null data.
    std::vector<float> values;  // constant uploads
};

class RecordingDevice final : public Host::RefCounted<IDirect3DDevice9> {
public:
    // Takes its own reference on inner so the wrapped device stays alive while this wrapper does;
    // the matching Release is in the destructor. AddRef is called unconditionally, so inner must
    // be non-null.
    explicit RecordingDevice(IDirect3DDevice9* inner) : inner_(inner) { inner_->AddRef(); }

    // Public so tests can clear it between phases. It grows by one entry per recorded call,
    // duplicates included, until cleared.
    std::vector<DeviceCall> calls;

    // Calls of one name, and the render-state calls of one state.
    std::vector<DeviceCall> Named(const std::string& name) const
    {
        // Copies the matching entries, so later changes to calls don't affect the returned vector;
        // an unknown name gives an empty result.
        std::vector<DeviceCall> found;
        for (const DeviceCall& call : calls) {
            if (call.name == name) {
                found.push_back(call);
            }
        }
        return found;
    }
    std::vector<DWORD> StateValues(D3DRENDERSTATETYPE state) const
    {
        std::vector<DWORD> values;
        for (const DeviceCall& call : calls) {
            // Matches slot a, where SetRenderState stores the state, and returns slot b, the
            // value. Every matching call is kept in order: SetRenderState(D3DRS_ZFUNC,
            // D3DCMP_LESS) followed by SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS) yields
            // {D3DCMP_LESS, D3DCMP_ALWAYS}. An empty vector means the state was not set at all.
            if (call.name == "SetRenderState" && call.a == state) {
                values.push_back(static_cast<DWORD>(call.b));
            }
        }
        return values;
    }
    // Gives the unwrapped device, so a test can set or read state without it being logged.
    IDirect3DDevice9* Inner() const { return inner_; }

    HRESULT TestCooperativeLevel() override
    {
        return inner_->TestCooperativeLevel();
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        return inner_->Reset(parameters);
    }

    HRESULT GetDirect3D(IDirect3D9** direct3D) override
    {
        return inner_->GetDirect3D(direct3D);
    }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        return inner_->GetDeviceCaps(caps);
    }

    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override
    {
        return inner_->GetDisplayMode(swapChain, mode);
    }

    UINT GetAvailableTextureMem() override { return inner_->GetAvailableTextureMem(); }

    HRESULT BeginScene() override
    {
        return inner_->BeginScene();
    }

    HRESULT EndScene() override
    {
        return inner_->EndScene();
    }

    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const void* dirtyRegion) override
    {
        return inner_->Present(sourceRect, destRect, destWindow, dirtyRegion);
    }

    HRESULT GetSwapChain(UINT swapChain, IDirect3DSwapChain9** swapChainOut) override
    {
        return inner_->GetSwapChain(swapChain, swapChainOut);
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override
    {
        return inner_->Clear(count, rects, flags, color, z, stencil);
    }

    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override
    {
        // Logs width, height and depth in a, b and c; levels, usage, format and pool are not
        // logged.
        Record("CreateVolumeTexture", width, height, depth);
        return inner_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, texture, sharedHandle);
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override
    {
        return inner_->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override
    {
        // Logs length, usage and pool; the FVF is not logged.
        Record("CreateVertexBuffer", length, usage, pool);
        return inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer, sharedHandle);
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override
    {
        // Logs length, format and pool; usage is not logged.
        Record("CreateIndexBuffer", length, format, pool);
        return inner_->CreateIndexBuffer(length, usage, format, pool, buffer, sharedHandle);
    }

    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) override
    {
        return inner_->CreateRenderTarget(width, height, format, multiSample, multiSampleQuality, lockable, surface, sharedHandle);
    }

    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) override
    {
        return inner_->CreateDepthStencilSurface(width, height, format, multiSample, multiSampleQuality, discard, surface, sharedHandle);
    }

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) override
    {
        return inner_->CreateVertexDeclaration(elements, declaration);
    }

    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override
    {
        return inner_->CreateStateBlock(type, stateBlock);
    }

    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override
    {
        return inner_->CreatePixelShader(function, shader);
    }

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override
    {
        return inner_->CreateVertexShader(function, shader);
    }

    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override
    {
        return inner_->UpdateTexture(source, destination);
    }

    HRESULT CreateProgram(const char* vertexSource, const char* fragmentSource, IDirect3DProgram9** program) override
    {
        return inner_->CreateProgram(vertexSource, fragmentSource, program);
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        return inner_->GetBackBuffer(swapChain, backBuffer, type, surface);
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        return inner_->SetRenderTarget(index, surface);
    }

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        return inner_->GetRenderTarget(index, surface);
    }

    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        return inner_->SetDepthStencilSurface(surface);
    }

    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        return inner_->GetDepthStencilSurface(surface);
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        return inner_->StretchRect(source, sourceRect, destination, destRect, filter);
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override
    {
        return inner_->GetRenderTargetData(renderTarget, destination);
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        return inner_->SetViewport(viewport);
    }

    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        return inner_->GetViewport(viewport);
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // Slot a holds the state and slot b the value; StateValues reads exactly these two slots.
        Record("SetRenderState", static_cast<std::uintptr_t>(state), static_cast<std::uintptr_t>(value), 0);
        return inner_->SetRenderState(state, value);
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return inner_->GetRenderState(state, value);
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        // Slot a is the sampler index, b the sampler state type and c the value, so a test can
        // check both which state was set and to what.
        Record("SetSamplerState", static_cast<std::uintptr_t>(sampler), static_cast<std::uintptr_t>(type), static_cast<std::uintptr_t>(value));
        return inner_->SetSamplerState(sampler, type, value);
    }

    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override
    {
        return inner_->GetSamplerState(sampler, type, value);
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        return inner_->SetTextureStageState(stage, type, value);
    }

    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override
    {
        return inner_->GetTextureStageState(stage, type, value);
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        // Slot b holds the texture pointer's bits, so tests can compare identity, but the log
        // takes no reference on the texture; a null texture logs 0.
        Record("SetTexture", static_cast<std::uintptr_t>(stage), reinterpret_cast<std::uintptr_t>(texture), 0);
        return inner_->SetTexture(stage, texture);
    }

    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override
    {
        return inner_->GetTexture(stage, texture);
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        return inner_->SetTransform(state, matrix);
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return inner_->GetTransform(state, matrix);
    }

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        Record("SetVertexDeclaration", reinterpret_cast<std::uintptr_t>(declaration), 0, 0);
        return inner_->SetVertexDeclaration(declaration);
    }

    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override
    {
        return inner_->GetVertexDeclaration(declaration);
    }

    HRESULT SetFVF(DWORD fvf) override
    {
        return inner_->SetFVF(fvf);
    }

    HRESULT GetFVF(DWORD* fvf) override
    {
        return inner_->GetFVF(fvf);
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) override
    {
        // Logs stream, buffer pointer and byte offset; the stride is not logged.
        Record("SetStreamSource", static_cast<std::uintptr_t>(stream), reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uintptr_t>(offsetInBytes));
        return inner_->SetStreamSource(stream, buffer, offsetInBytes, stride);
    }

    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offsetInBytes, UINT* stride) override
    {
        return inner_->GetStreamSource(stream, buffer, offsetInBytes, stride);
    }

    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override
    {
        Record("SetIndices", reinterpret_cast<std::uintptr_t>(indices), 0, 0);
        return inner_->SetIndices(indices);
    }

    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override
    {
        return inner_->GetIndices(indices);
    }

    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override
    {
        Record("SetVertexShader", reinterpret_cast<std::uintptr_t>(shader), 0, 0);
        return inner_->SetVertexShader(shader);
    }

    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override
    {
        return inner_->GetVertexShader(shader);
    }

    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override
    {
        // The log entry is written before forwarding; RecordConstants decides what the slots and
        // values hold.
        RecordConstants("SetVertexShaderConstantF", startRegister, data, vector4fCount);
        return inner_->SetVertexShaderConstantF(startRegister, data, vector4fCount);
    }

    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override
    {
        return inner_->GetVertexShaderConstantF(startRegister, data, vector4fCount);
    }

    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) override
    {
        RecordConstants("SetPixelShaderConstantF", startRegister, data, vector4fCount);
        return inner_->SetPixelShaderConstantF(startRegister, data, vector4fCount);
    }

    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT vector4fCount) override
    {
        return inner_->GetPixelShaderConstantF(startRegister, data, vector4fCount);
    }

    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override
    {
        Record("SetPixelShader", reinterpret_cast<std::uintptr_t>(shader), 0, 0);
        return inner_->SetPixelShader(shader);
    }

    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override
    {
        return inner_->GetPixelShader(shader);
    }

    HRESULT SetProgram(IDirect3DProgram9* program) override
    {
        return inner_->SetProgram(program);
    }

    HRESULT GetProgram(IDirect3DProgram9** program) override
    {
        return inner_->GetProgram(program);
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        // Slot a is the primitive type, b the start vertex and c the primitive count.
        Record("DrawPrimitive", static_cast<std::uintptr_t>(type), static_cast<std::uintptr_t>(startVertex), static_cast<std::uintptr_t>(primitiveCount));
        return inner_->DrawPrimitive(type, startVertex, primitiveCount);
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) override
    {
        // Unlike DrawPrimitive, slot b holds the vertex count rather than a start position; base
        // vertex, min index and start index are not logged.
        Record("DrawIndexedPrimitive", type, numVertices, primitiveCount);
        return inner_->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount);
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT vertexStride) override
    {
        // Forwarded with no record, so draws issued through this method leave nothing in calls.
        return inner_->DrawPrimitiveUP(type, primitiveCount, vertexData, vertexStride);
    }

    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat, const void* vertexData, UINT vertexStride) override
    {
        // Uses the same slots as DrawIndexedPrimitive: type, vertex count and primitive count. The
        // index and vertex data pointers are not logged.
        Record("DrawIndexedPrimitiveUP", type, numVertices, primitiveCount);
        return inner_->DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primitiveCount, indexData, indexFormat, vertexData, vertexStride);
    }

private:
    // Private, so outside code can neither delete the wrapper directly nor create it on the stack.
    // It drops the reference on the inner device that the constructor took.
    ~RecordingDevice() override { inner_->Release(); }

    void Record(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c)
    {
        // The name is copied into a std::string; values stays empty for calls that are not
        // constant uploads.
        calls.push_back(DeviceCall{name, a, b, c, {}});
    }
    void RecordConstants(const char* name, UINT start, const float* data, UINT count)
    {
        // Slot a is the start register and slot b the register count, not the float count.
        DeviceCall call{name, start, count, 0, {}};
        if (data) {
            // Each register is four floats, so a count of 2 copies data[0] through data[7]. A null
            // data pointer leaves values empty, while a and b are still logged.
            call.values.assign(data, data + count * 4);
        }
        calls.push_back(std::move(call));
    }

    // Holds one reference on the inner device, taken in the constructor and dropped in the
    // destructor.
    IDirect3DDevice9* inner_;
};

}  // namespace pfx::testing
