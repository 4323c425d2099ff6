/*
 * Records graphics calls so tests can check them. Each recorded call appends a text line to calls
 * through Record. State setters also write the maps and matrices that the getters read back, and
 * DrawPrimitiveUP copies its vertices into draws for Read to pick apart. Getters, GetRenderTarget,
 * LockDevice and ConnectDeviceEvents leave no line.
 */
#pragma once

// A recording stand-in for the layout library's four graphics interfaces: every call is kept as
// a line of text, states are kept in maps (reads return what was set, 0 before), and the
// vertices of every draw are kept as bytes. Install it with Zan::GraphicsInstance() = &fake.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/win32/IUnknown.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace Zan::Testing {

// A bare counted object for handles that must hold something.
class Counted final : public IUnknown {
public:
    // Answers no interface and clears the out pointer when one is given.
    HRESULT QueryInterface(const GUID&, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override
    {
        const ULONG left = --count_;
        // Deletes itself once the last reference goes; the count starts at 1 for the first holder.
        if (left == 0)
            delete this;
        return left;
    }

private:
    ~Counted() = default;
    ULONG count_ = 1;
};

class RecordingGraphics final : public IGraphics, public IGraphics3D, public IGraphicsShape, public IGraphicsShader {
public:
    // One draw call's arguments, with a copy of its vertex bytes.
    struct Draw {
        D3DPRIMITIVETYPE type;
        UINT primitives;
        UINT stride;
        DWORD fvf;
        std::vector<std::uint8_t> bytes;
    };

    // One line per recorded call in call order, with numbers written in decimal, such as
    // "SetRenderState(7,1)".
    std::vector<std::string> calls;
    std::vector<Draw> draws;
    // The getters read through operator[], so reading a state that was never set answers 0 and
    // adds an entry for it.
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;
    // What GetBackBufferDesc answers; a test may change it.
    Size2D backBuffer{1280, 720};
    D3DMATRIX projection{};
    D3DMATRIX view{};
    D3DMATRIX world{};
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int blendMode = 0;

    // How a texture handle is recorded: "texture" when it holds one, else "empty".
    static std::string Name(const TextureHandle& texture)
    {
        return texture ? "texture" : "empty";
    }

    // Record answers S_OK, so every recorded call succeeds.
    HRESULT BeginScene() override { return Record("BeginScene"); }
    HRESULT EndScene() override { return Record("EndScene"); }
    HRESULT Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float, DWORD) override
    {
        return Record("Clear(" + std::to_string(count) + "," + std::to_string(flags) + "," + std::to_string(color) + ")");
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*, DWORD) override { return Record("Present"); }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride,
                            DWORD fvf) override
    {
        // Vertices per primitive type: a triangle strip needs primitives + 2, a line list 2 each,
        // a triangle list 3 each, and any other type one per primitive. Two strip triangles at
        // stride 20 copy 4 x 20 = 80 bytes.
        const UINT count = type == D3DPT_TRIANGLESTRIP ? primitives + 2
                           : type == D3DPT_LINELIST    ? primitives * 2
                           : type == D3DPT_TRIANGLELIST ? primitives * 3
                                                        : primitives;
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        // vertices must hold count x stride bytes, because that many are copied.
        draws.push_back(Draw{type, primitives, stride, fvf, std::vector<std::uint8_t>(bytes, bytes + count * stride)});
        Record("DrawPrimitiveUP(" + std::to_string(type) + "," + std::to_string(primitives) + "," +
               std::to_string(stride) + "," + std::to_string(fvf) + ")");
        // Answers 0, the same value as S_OK.
        return 0;
    }
    void SetRenderTarget(TextureHandle texture, DWORD index) override
    {
        Record("SetRenderTarget(" + Name(texture) + "," + std::to_string(index) + ")");
    }
    TextureHandle GetRenderTarget(DWORD) override { return TextureHandle(); }
    // The lock on mutex_ is held until the last copy of the returned pointer goes.
    DeviceLock LockDevice() override { return std::make_shared<std::unique_lock<std::mutex>>(mutex_); }
    DeviceEvents ConnectDeviceEvents(std::function<void()>, std::function<void()>) override { return {}; }
    void SetAlphaState(bool blend, bool alphaTest) override
    {
        // The pair is stored as the two render states, as 0 or 1, so GetRenderState reads them
        // back; the line shows them as 0 or 1 too.
        renderStates[D3DRS_ALPHABLENDENABLE] = blend;
        renderStates[D3DRS_ALPHATESTENABLE] = alphaTest;
        Record("SetAlphaState(" + std::to_string(blend) + "," + std::to_string(alphaTest) + ")");
    }
    void SetDepthState(bool zEnable, bool zWrite) override
    {
        // Likewise stored under the z enable and z write states.
        renderStates[D3DRS_ZENABLE] = zEnable;
        renderStates[D3DRS_ZWRITEENABLE] = zWrite;
        Record("SetDepthState(" + std::to_string(zEnable) + "," + std::to_string(zWrite) + ")");
    }
    DWORD SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // The value from before this call, or 0 when the state was never set.
        const DWORD previous = renderStates[state];
        renderStates[state] = value;
        Record("SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")");
        return previous;
    }
    DWORD SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        // Keyed by sampler and state type together, so each sampler keeps its own values.
        const DWORD previous = samplerStates[{sampler, type}];
        samplerStates[{sampler, type}] = value;
        Record("SetSamplerState(" + std::to_string(sampler) + "," + std::to_string(type) + "," +
               std::to_string(value) + ")");
        return previous;
    }
    DWORD GetRenderState(D3DRENDERSTATETYPE state) override { return renderStates[state]; }
    DWORD GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) override { return samplerStates[{sampler, type}]; }
    void SetBlendMode(int mode) override
    {
        blendMode = mode;
        Record("SetBlendMode(" + std::to_string(mode) + ")");
    }
    HRESULT SetTexture(TextureHandle texture, DWORD stage) override
    {
        return Record("SetTexture(" + std::to_string(stage) + "," + Name(texture) + ")");
    }
    TextureHandle CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL, DWORD, UINT) override
    {
        Record("CreateTexture(" + std::to_string(width) + "," + std::to_string(height) + ")");
        // The handle carries only info, with both sizes as requested and the format; it holds no
        // object.
        TextureHandle handle;
        handle.info = TexturePtrInfo{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::uint32_t>(format)};
        return handle;
    }
    TextureHandle LoadTexture(const char* path) override
    {
        // A null path is written as "null"; no texture ever loads.
        Record(std::string("LoadTexture(") + (path ? path : "null") + ")");
        return TextureHandle();
    }
    HRESULT SaveTexture(const char*, TextureHandle, D3DXIMAGE_FILEFORMAT) override { return Record("SaveTexture"); }
    Size2D GetBackBufferDesc() override { return backBuffer; }
    Size2D GetTextureDesc(TextureHandle texture) override
    {
        return texture ? Size2D{texture.info.textureWidth, texture.info.textureHeight} : Size2D{};
    }
    HRESULT CopyRenderTargetData(TextureHandle, TextureHandle) override { return Record("CopyRenderTargetData"); }
    // True, since Record answers S_OK, which is 0.
    bool CaptureBackBuffer(TextureHandle) override { return Record("CaptureBackBuffer") == 0; }
    HRESULT UpdateTexture(TextureHandle, TextureHandle) override { return Record("UpdateTexture"); }
    std::shared_ptr<void> LockTextureRect(TextureHandle, UINT, const RECT*, DWORD, int*) override
    {
        // No texture bytes: the lock always answers an empty pointer.
        Record("LockTextureRect");
        return {};
    }

    // Each transform is kept for its getter, which returns it without writing a line.
    void SetProjectionTransform(const D3DMATRIX& matrix) override
    {
        projection = matrix;
        Record("SetProjectionTransform");
    }
    void GetProjectionTransform(D3DMATRIX& matrix) override { matrix = projection; }
    void SetViewTransform(const D3DMATRIX& matrix) override
    {
        view = matrix;
        Record("SetViewTransform");
    }
    void GetViewTransform(D3DMATRIX& matrix) override { matrix = view; }
    void SetWorldTransform(const D3DMATRIX& matrix) override
    {
        world = matrix;
        Record("SetWorldTransform");
    }
    void GetWorldTransform(D3DMATRIX& matrix) override { matrix = world; }
    void SetProjectionOffset(float x, float y) override
    {
        offsetX = x;
        offsetY = y;
        Record("SetProjectionOffset");
    }
    void GetProjectionOffset(float* x, float* y) override
    {
        // Null out pointers are skipped.
        if (x) {
            *x = offsetX;
        }
        if (y) {
            *y = offsetY;
        }
    }

    void DrawLine(float, float, float, float, D3DCOLOR color) override
    {
        // Shape draws keep only their color in decimal, not their coordinates.
        Record("DrawLine(" + std::to_string(color) + ")");
    }
    void DrawRect(float, float, float, float, D3DCOLOR color) override
    {
        Record("DrawRect(" + std::to_string(color) + ")");
    }
    void FillRect(float, float, float, float, D3DCOLOR color) override
    {
        Record("FillRect(" + std::to_string(color) + ")");
    }

    HRESULT SetPixelShader(ComHandle shader) override
    {
        // Logs whether a shader object was given.
        return Record(std::string("SetPixelShader(") + (shader ? "shader" : "none") + ")");
    }
    ComHandle CreatePixelShader(const char*) override
    {
        Record("CreatePixelShader");
        // With makeShaders set, a fresh Counted at count 1 is handed to the handle; otherwise the
        // handle is empty.
        return makeShaders ? ComHandle(new Counted()) : ComHandle();
    }

    // CreatePixelShader hands out a shader object instead of an empty handle.
    bool makeShaders = false;

    // Reads a value of type T at byte offset of draw's vertex bytes.
    template <class T>
    T Read(const Draw& draw, std::size_t offset) const
    {
        T value{};
        // offset + sizeof(T) must lie within draw.bytes. The bytes are copied, so alignment does
        // not matter. For example, Read<float>(draw, 20) reads the first field of the second
        // vertex at stride 20.
        std::memcpy(&value, draw.bytes.data() + offset, sizeof(T));
        return value;
    }

private:
    HRESULT Record(std::string call)
    {
        // Every recorded call ends here and answers S_OK.
        calls.push_back(std::move(call));
        return S_OK;
    }

    // Only LockDevice uses it.
    std::mutex mutex_;
};

}  // namespace Zan::Testing
