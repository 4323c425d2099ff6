#pragma once

#include <memory>

#include "host/d3d9/IDirect3DVolumeTexture9.h"
#include "host/d3d9/RefCounted.h"
#include "host/d3d9/TextureStorage.h"

namespace Host {

struct DeviceShared;
struct FormatInfo;

// A volume texture. Every level is kept as CPU bytes, locked from any thread and uploaded on the
// rendering thread. Uncompressed formats only.
class VolumeTexture9 final : public RefCounted<IDirect3DVolumeTexture9> {
public:
    VolumeTexture9(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT depth, UINT levels,
                   const FormatInfo& format, D3DPOOL pool);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return storage_.LevelCount(); }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;

    // Rendering thread: the GL texture with every unlocked level uploaded.
    unsigned PrepareGl();

private:
    ~VolumeTexture9() override;

    TextureStorage storage_;
};

}  // namespace Host
