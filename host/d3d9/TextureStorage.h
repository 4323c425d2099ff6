#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/GlStateCache.h"

class IDirect3DDevice9;

namespace Host {

struct DeviceShared;
struct FormatInfo;

// The levels of a 2D or volume texture: a CPU copy of each level that any thread locks, and the
// OpenGL texture that the rendering thread brings up to date before a draw reads it. A
// D3DPOOL_DEFAULT texture counts among the device's default-pool resources while it lives.
// Level sizes never change after construction, so they are read without the lock.
class TextureStorage {
public:
    struct Extent {
        UINT width = 0;
        UINT height = 0;
        UINT depth = 1;
    };
    struct Level {
        Extent size;
        std::vector<std::uint8_t> bytes;
        bool dirty = false;
        bool locked = false;
        bool readOnly = false;
    };
    // Puts one level into the bound texture: allocating it (first upload) or replacing its bytes.
    using Upload = void (*)(const FormatInfo& format, const Level& level, int index, bool allocate);

    // levels 0 (or more than the full chain) makes the full chain. gpuOnly is a render target:
    // its levels start empty and live in OpenGL; bytes given to it are dropped once uploaded.
    TextureStorage(std::shared_ptr<DeviceShared> shared, const FormatInfo& format, D3DPOOL pool, Extent size,
                   UINT levels, bool gpuOnly);
    ~TextureStorage();

    TextureStorage(const TextureStorage&) = delete;
    TextureStorage& operator=(const TextureStorage&) = delete;

    DeviceShared& Shared() const { return *shared_; }
    const FormatInfo& Format() const { return *format_; }
    D3DPOOL Pool() const { return pool_; }
    UINT LevelCount() const { return static_cast<UINT>(levels_.size()); }
    Extent LevelExtent(UINT index) const { return levels_[index].size; }
    HRESULT GetDevice(IDirect3DDevice9** device);
    bool OnRenderingThread() const;

    // bits points offset bytes into the level; a locked level cannot be locked again.
    HRESULT Lock(UINT index, std::size_t offset, DWORD flags, void** bits);
    HRESULT Unlock(UINT index);
    // Marks the contents changed for the next CopyFrom out of this storage.
    void MarkChanged();
    // write(bytes) replaces the bytes of an unlocked level under the lock.
    template <class Write>
    HRESULT Rewrite(UINT index, Write write)
    {
        std::lock_guard lock(mutex_);
        Level& level = levels_[index];
        if (level.locked) {
            return D3DERR_INVALIDCALL;
        }
        write(level.bytes);
        level.dirty = true;
        changed_ = true;
        return D3D_OK;
    }
    // Every level of source (same format, size and level count), when its contents changed
    // since the last copy out of it.
    HRESULT CopyFrom(TextureStorage& source);

    // Rendering thread: the GL texture with every unlocked level uploaded.
    unsigned PrepareGl(GlStateCache::Target target, Upload upload);

private:
    std::shared_ptr<DeviceShared> shared_;
    const FormatInfo* format_;
    D3DPOOL pool_;
    bool gpuOnly_;
    std::mutex mutex_;
    std::vector<Level> levels_;
    unsigned name_ = 0;
    bool created_ = false;
    bool changed_ = true;  // a new texture is wholly changed
};

}  // namespace Host
