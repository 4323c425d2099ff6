/*
 * Backs textures with CPU memory for tests. Each handle holds a reference-counted CpuTexture, and
 * LockTextureRect hands out its byte vector, keeping the texture alive while the bytes are in use.
 * LoadTexture makes its textures through CreateTexture from the sizes in files and logs each
 * request in loads.
 */
#pragma once

// A stand-in for the layout backend that keeps textures in memory: CreateTexture makes a
// zero-filled texture (4 bytes a texel, pitch width x 4) up to 4096 x 4096, LockTextureRect hands
// out its bytes, LoadTexture answers the sizes registered for a path and records every path it
// was asked for. Everything else does nothing. Install it with Zan::GraphicsInstance() = &fake.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zan/core/gx/zan_gx_common4.h"

namespace Zan::Testing {

// A COM-style counted object whose count starts at 1 and which deletes itself when Release brings
// it to 0; the private destructor leaves Release as the only way to free it.
class CpuTexture final : public IUnknown {
public:
    // The bytes are zero-filled; the size is taken in size_t, at most 4096 x 4096 x 4 =
    // 67,108,864.
    CpuTexture(int width, int height) : width(width), height(height), bytes(static_cast<std::size_t>(width) * height * 4) {}
    // Answers no interface and clears the out pointer when one is given.
    HRESULT QueryInterface(const GUID&, void** object) override
    {
        if (object) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override
    {
        const ULONG left = --count_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    int width;
    int height;
    std::vector<std::uint8_t> bytes;

private:
    ~CpuTexture() = default;
    std::atomic<ULONG> count_{1};
};

class CpuTextureGraphics : public IGraphics {
public:
    static constexpr int kLargestSide = 4096;

    // Path to width and height, registered by the test for LoadTexture to find.
    std::map<std::string, std::pair<int, int>> files;
    // Every path LoadTexture was asked for, in order and misses included; a null path is kept as
    // an empty string.
    std::vector<std::string> loads;

    // The handle must hold a CpuTexture, as the ones this class makes do.
    static CpuTexture* TextureOf(const TextureHandle& handle) { return static_cast<CpuTexture*>(handle.Get()); }

    HRESULT BeginScene() override { return S_OK; }
    HRESULT EndScene() override { return S_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*, DWORD) override { return S_OK; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT, DWORD) override { return S_OK; }
    void SetRenderTarget(TextureHandle, DWORD) override {}
    TextureHandle GetRenderTarget(DWORD) override { return TextureHandle(); }
    DeviceLock LockDevice() override { return nullptr; }
    DeviceEvents ConnectDeviceEvents(std::function<void()>, std::function<void()>) override { return nullptr; }
    void SetAlphaState(bool, bool) override {}
    void SetDepthState(bool, bool) override {}
    DWORD SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return 0; }
    DWORD SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return 0; }
    DWORD GetRenderState(D3DRENDERSTATETYPE) override { return 0; }
    DWORD GetSamplerState(DWORD, D3DSAMPLERSTATETYPE) override { return 0; }
    void SetBlendMode(int) override {}
    HRESULT SetTexture(TextureHandle, DWORD) override { return S_OK; }
    TextureHandle CreateTexture(UINT width, UINT height, D3DFORMAT format, D3DPOOL, DWORD, UINT) override
    {
        TextureHandle handle;
        // A zero side or a side above 4096 gives an empty handle: 4096 x 4096 is made, 4097 x 1 is
        // not.
        if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
            return handle;
        }
        handle.Reset(new CpuTexture(static_cast<int>(width), static_cast<int>(height)));
        // The requested and texture sizes are the same because no side is rounded; the format is
        // kept as given.
        handle.info = TexturePtrInfo{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::uint32_t>(format)};
        return handle;
    }
    TextureHandle LoadTexture(const char* path) override
    {
        loads.push_back(path ? path : "");
        const auto found = files.find(path ? path : "");
        if (found == files.end()) {
            return TextureHandle();
        }
        // Found sizes pass through the same limits, always as A8R8G8B8.
        TextureHandle handle = CreateTexture(found->second.first, found->second.second, D3DFMT_A8R8G8B8,
                                             D3DPOOL_MANAGED, 0, 1);
        return handle;
    }
    HRESULT SaveTexture(const char*, TextureHandle, D3DXIMAGE_FILEFORMAT) override { return E_FAIL; }
    Size2D GetBackBufferDesc() override { return Size2D{1280, 720}; }
    Size2D GetTextureDesc(TextureHandle texture) override
    {
        // The size comes from the handle's info, not from the texture object.
        return texture ? Size2D{texture.info.textureWidth, texture.info.textureHeight} : Size2D{};
    }
    HRESULT CopyRenderTargetData(TextureHandle, TextureHandle) override { return E_FAIL; }
    bool CaptureBackBuffer(TextureHandle) override { return false; }
    HRESULT UpdateTexture(TextureHandle, TextureHandle) override { return E_FAIL; }
    std::shared_ptr<void> LockTextureRect(TextureHandle texture, UINT level, const RECT*, DWORD, int* pitch) override
    {
        CpuTexture* cpu = TextureOf(texture);
        // Only level 0 of a CpuTexture can be locked; anything else gives an empty pointer.
        if (!cpu || level != 0) {
            return {};
        }
        if (pitch) {
            *pitch = cpu->width * 4;
        }
        // The extra reference keeps the bytes alive while the returned pointer lives, even after
        // the handle lets go, and the deleter gives it back. The pitch is width x 4, so a texture
        // 256 texels wide gives 1024.
        cpu->AddRef();
        return std::shared_ptr<void>(cpu->bytes.data(), [cpu](void*) { cpu->Release(); });
    }
};

}  // namespace Zan::Testing
