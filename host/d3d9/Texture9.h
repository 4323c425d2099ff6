#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/d3d9/IDirect3DTexture9.h"
#include "host/d3d9/RefCounted.h"
#include "host/d3d9/TextureStorage.h"

namespace Host {

struct DeviceShared;
struct FormatInfo;
class Surface9;

// A 2D texture. Ordinary textures keep every level as CPU bytes, locked from any thread and
// uploaded on the rendering thread; render-target textures live only in OpenGL and start empty.
class Texture9 final : public RefCounted<IDirect3DTexture9> {
public:
    Texture9(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT levels, DWORD usage,
             const FormatInfo& format, D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return storage_.LevelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    const FormatInfo& Format() const { return storage_.Format(); }
    DeviceShared& Shared() { return storage_.Shared(); }

    D3DPOOL Pool() const { return storage_.Pool(); }
    // UpdateTexture: every level of source (same size, format and level count) into this
    // texture's CPU copies, when source is marked dirty; the mark is cleared.
    HRESULT CopyLevelsFrom(Texture9& source);
    // GetRenderTargetData: R, G, B, A bytes (rows top first) into a level of a 32-bit format.
    HRESULT StoreRgba(UINT level, const std::vector<std::uint8_t>& rgba);

    // Rendering thread: the GL texture with every unlocked level uploaded.
    unsigned PrepareGl();

private:
    ~Texture9() override;

    DWORD usage_;
    TextureStorage storage_;
    std::mutex surfacesMutex_;
    std::vector<Surface9*> surfaces_;
};

}  // namespace Host
