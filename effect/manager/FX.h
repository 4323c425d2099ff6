#pragma once

#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effect/manager/FXLoaderList.h"
#include "effect/manager/FXVertex.h"
#include "effect/manager/IFX.h"
#include "effect/runtime/DrawInfo.h"

class IDirect3DDevice9;

namespace GX4 {
class RestoreCallback;
}

namespace Orrery {

class FXModelHandle;

class FXNameTable;

// The effect manager. Game thread: Initialize, Finalize, the loaders, CreateEffect, the matrix
// setters and draws. LoadBinary and the Create* loaders may also run on the System's worker;
// every cache is locked. The loader thread (asynchronous mode) creates requested instances and
// updates live effects every 16 ms, through a list that holds no effect of its own: an effect
// always ends on the thread that lets it go, never on the loader, and so do the binaries and the
// manager it holds. Device hooks run on the resetting thread with the loader stopped first;
// nothing the loader does waits on the device's restore lock.
class FX final : public IFX, public std::enable_shared_from_this<FX> {
public:
    // The pool starts with kBufferCount vertex buffers, one per live effect, and grows by
    // kBufferStep when every one is taken, up to what the device's memory allows (at most
    // kMaxBufferCount).
    static constexpr std::int32_t kBufferCount = 64;
    static constexpr std::int32_t kBufferStep = 64;
    static constexpr std::int32_t kMaxBufferCount = 4096;
    static constexpr int kLoaderPeriodMilliseconds = 16;

    // Makes the effect manager; start-up then calls Initialize(graphics, true).
    static std::shared_ptr<IFX> Create();

    FX();
    ~FX() override;

    std::shared_ptr<IFX> GetShared() override;
    bool Initialize(const std::shared_ptr<GX4::IGraphics>& graphics, bool asynchronous) override;
    void Finalize() override;
    std::int32_t AcquireVertexBuffer() override;
    void ReleaseVertexBuffer(std::int32_t index) override;
    void SetDrawVertexBuffer(std::int32_t index) override;
    bool LockVertexBuffer(std::int32_t index) override;
    void UnlockVertexBuffer() override;
    void SetProjectionMatrix(const float* matrix) override;
    void SetViewMatrix(const float* matrix) override;
    std::shared_ptr<IFXBinary> LoadBinary(const std::string& path) override;
    std::shared_ptr<IFXEffect> CreateEffect(const std::shared_ptr<IFXBinary>& binary) override;
    void WakeLoader() override;
    pfx::DrawInfo& GetDrawInfo() override;
    void RequestLoad(const std::shared_ptr<IFXEffect>& effect) override;
    std::shared_ptr<pfx::texture::HandleBase> CreateTexture(const std::u16string& folder,
                                                            const std::u16string& name) override;
    std::shared_ptr<pfx::model::HandleBase> CreateModel(const std::u16string& folder,
                                                        const std::u16string& name) override;
    std::shared_ptr<pfx::fxsln::HandleBase> CreateBinary(const std::u16string& folder,
                                                         const std::u16string& name) override;

    FXVertex& Vertex() { return vertex_; }
    bool LoaderRunning() const { return loaderThread_.joinable(); }
    // Buffers in the pool now, and the most it may grow to on this device.
    std::int32_t BufferCount() const { return bufferCount_.load(); }
    std::int32_t BufferLimit() const { return bufferLimit_; }
    // Loader cycles begun, and live effects after the last cycle: for tests and benchmarks.
    std::uint64_t LoaderCycles() const { return loader_->list->Passes(); }
    std::size_t LiveEffectCount() const { return loader_->list->LiveCount(); }
    // One loader cycle on the calling thread; only while no loader thread runs.
    void RunLoaderCycleForTesting() { loader_->list->RunPass(); }
    void StopLoaderForTesting() { StopLoader(); }

private:
    // What the loader thread shares with the manager and with the effects it lists.
    struct LoaderState {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        std::shared_ptr<FXLoaderList> list = std::make_shared<FXLoaderList>();
    };

    static void LoaderThreadMain(std::shared_ptr<LoaderState> state);
    void StartLoader();
    void StopLoader();
    // A buffer of buffers added to the pool, or -1 at its limit (said once on standard error).
    std::int32_t GrowPool();
    // Publishes this manager in the environment again when the manager installed after it ends.
    void Reinstall(IDirect3DDevice9* previousDevice);
    void OnDeviceLost();
    void OnDeviceRestored();
    void ForEachLiveEffect(void (IFXEffect::*operation)());
    template <typename Visit>
    void ForEachModel(Visit visit);

    std::shared_ptr<GX4::IGraphics> graphics_;
    bool asynchronous_ = false;
    bool initialised_ = false;
    std::shared_ptr<GX4::RestoreCallback> restoreHandle_;
    std::shared_ptr<FXNameTable> textures_;
    std::shared_ptr<FXNameTable> models_;
    std::shared_ptr<FXNameTable> binaries_;
    FXVertex vertex_;
    pfx::DrawInfo drawInfo_;
    IDirect3DDevice9* device_ = nullptr;
    // A reference of the manager's own to device_.
    std::shared_ptr<IDirect3DDevice9> deviceHold_;
    std::atomic<std::int32_t> bufferCount_{0};
    std::int32_t bufferLimit_ = kBufferCount;
    // Taken to add buffers; the free list itself needs no lock.
    std::mutex growMutex_;
    bool limitReported_ = false;
    boost::lockfree::queue<std::int32_t, boost::lockfree::capacity<kMaxBufferCount>> freeBuffers_;
    std::shared_ptr<LoaderState> loader_;
    std::thread loaderThread_;
    // Binaries loaded by path.
    std::mutex pathLoadMutex_;
    std::mutex pathCacheMutex_;
    std::map<std::string, std::weak_ptr<IFXBinary>> pathCache_;
    // Loaded models, for the device hooks.
    static constexpr std::uint32_t kMaxModelBytes = 256u << 20;
    std::mutex modelListMutex_;
    std::vector<std::weak_ptr<FXModelHandle>> modelList_;
};

}  // namespace Orrery
