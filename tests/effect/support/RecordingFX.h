/*
 * Offer registers a RecordingBinary under a path, and LoadBinary later returns it from any thread,
 * blocking in between while HoldLoads is in force. CreateEffect turns only those offered binaries
 * into RecordingEffects and keeps each one in the public effects list. The test inspects the
 * effects' public fields and the manager's public vectors after driving the code under test. The
 * mutex guards only the hold flag and the offered map; every other recorded field is written
 * without it.
 */
#pragma once

// A recording effect manager: it keeps the matrices it is handed (16 floats each), the binary
// paths it is asked for and the textures, models and binaries a loading binary asks of it (one
// line each); it answers none of those, and makes effects only for binaries given by Offer,
// which record what they are told.

#include "effect/manager/IFX.h"
#include "effect/manager/IFXBinary.h"
#include "effect/manager/IFXEffect.h"
#include "effect/runtime/DrawInfo.h"
#include "host/d3d9/D3DXMath.h"

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Orrery::Testing {

// Never yields an instance, since AcquireInstance always returns null, and never reports loading.
// Nothing in this header assigns manager_, so GetManager hands out the address of an empty
// pointer.
class RecordingBinary : public IFXBinary {
public:
    std::shared_ptr<IFX>* GetManager() override { return &manager_; }
    pfx::Effect* AcquireInstance(const std::atomic<bool>* = nullptr) override { return nullptr; }
    void ReleaseInstance(pfx::Effect*) override {}
    bool ClearPool() override { return true; }
    bool IsLoading() override { return false; }

private:
    std::shared_ptr<IFX> manager_;
};

// CreateInstance reports success without building anything, and Update always returns false.
// IsFinished answers whatever a test has put in finished.
class RecordingEffect : public IFXEffect, public std::enable_shared_from_this<RecordingEffect> {
public:
    std::shared_ptr<IFXEffect> GetShared() override { return shared_from_this(); }
    bool CreateInstance() override { return true; }
    void OnLostDevice() override {}
    void OnResetDevice() override {}
    // frame starts at -1, so a test can tell whether SetFrame was ever called.
    void SetFrame(float value) override { frame = value; }
    void Draw() override { ++draws; }
    void Rewind() override {}
    void Stop() override {}
    // world keeps a copy of the last matrix set rather than the pointer.
    void SetWorldMatrix(const D3DXMATRIX* matrix) override { world = *matrix; }
    void SetColor(float r, float g, float b, float a) override { color = {r, g, b, a}; }
    void SetColorVector(const D3DXVECTOR4*) override {}
    void SetOffset(float, float, float) override {}
    void SetOffsetVector(const D3DXVECTOR4*) override {}
    bool IsFinished() override { return finished; }
    bool Update() override { return false; }

    std::shared_ptr<IFXBinary> binary;  // the one it was made from
    bool finished = false;
    float frame = -1.0f;
    int draws = 0;
    D3DXMATRIX world;
    std::array<float, 4> color{};
};

class RecordingFX : public IFX, public std::enable_shared_from_this<RecordingFX> {
public:
    using Matrix = std::array<float, 16>;

    std::shared_ptr<IFX> GetShared() override { return shared_from_this(); }
    bool Initialize(const std::shared_ptr<GX4::IGraphics>&, bool) override { return true; }
    void Finalize() override {}
    std::int32_t AcquireVertexBuffer() override { return -1; }
    void ReleaseVertexBuffer(std::int32_t) override {}
    void SetDrawVertexBuffer(std::int32_t) override {}
    bool LockVertexBuffer(std::int32_t) override { return true; }
    void UnlockVertexBuffer() override {}
    // Each call appends its own 16-float copy, so views and projections list every matrix in call
    // order.
    void SetProjectionMatrix(const float* matrix) override { projections.push_back(Copy(matrix)); }
    void SetViewMatrix(const float* matrix) override { views.push_back(Copy(matrix)); }
    // The binary placed under path by Offer, else empty. Any thread (background loads).
    std::shared_ptr<IFXBinary> LoadBinary(const std::string& path) override
    {
        std::unique_lock lock(mutex_);
        // The predicate form rechecks held_ after every wakeup, so a load arriving after
        // ReleaseLoads does not wait at all.
        released_.wait(lock, [this] { return !held_; });
        // The path is recorded even when nothing was offered under it, so a test sees misses as
        // well as hits.
        binaryPaths.push_back(path);
        const auto found = offered_.find(path);
        return found != offered_.end() ? found->second : nullptr;
    }
    // While held, loads wait in LoadBinary, so a test sees the state before a background load ends.
    void HoldLoads()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void ReleaseLoads()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Notifying after the lock is released lets woken loaders take the mutex at once.
        released_.notify_all();
    }
    // Offering the same path again replaces the earlier binary for later loads.
    std::shared_ptr<RecordingBinary> Offer(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        auto binary = std::make_shared<RecordingBinary>();
        offered_[path] = binary;
        return binary;
    }
    std::shared_ptr<IFXEffect> CreateEffect(const std::shared_ptr<IFXBinary>& binary) override
    {
        // Binaries that Offer did not make, including null, get no effect and leave no trace in
        // effects.
        if (!std::dynamic_pointer_cast<RecordingBinary>(binary))
            return nullptr;
        auto effect = std::make_shared<RecordingEffect>();
        effect->binary = binary;
        // effects keeps every created effect alive for later inspection.
        effects.push_back(effect);
        return effect;
    }
    void WakeLoader() override {}
    pfx::DrawInfo& GetDrawInfo() override { return drawInfo_; }
    void RequestLoad(const std::shared_ptr<IFXEffect>&) override {}
    std::shared_ptr<pfx::texture::HandleBase> CreateTexture(const std::u16string& folder,
                                                            const std::u16string& name) override
    {
        // Folder and name are joined with no separator: folder u"tex/" and name u"a.png" give the
        // line "texture tex/a.png".
        calls.push_back(u"texture " + folder + name);
        return nullptr;
    }
    std::shared_ptr<pfx::model::HandleBase> CreateModel(const std::u16string& folder,
                                                        const std::u16string& name) override
    {
        calls.push_back(u"model " + folder + name);
        return nullptr;
    }
    std::shared_ptr<pfx::fxsln::HandleBase> CreateBinary(const std::u16string& folder,
                                                         const std::u16string& name) override
    {
        calls.push_back(u"binary " + folder + name);
        return nullptr;
    }

    std::vector<Matrix> views;
    std::vector<Matrix> projections;
    std::vector<std::string> binaryPaths;
    std::vector<std::shared_ptr<RecordingEffect>> effects;
    std::vector<std::u16string> calls;

private:
    // Reads exactly 16 floats from the pointer.
    static Matrix Copy(const float* matrix)
    {
        Matrix copy{};
        for (int i = 0; i < 16; ++i)
            copy[static_cast<std::size_t>(i)] = matrix[i];
        return copy;
    }

    pfx::DrawInfo drawInfo_;
    std::mutex mutex_;
    std::condition_variable released_;
    // Guarded by mutex_; read only inside the wait predicate.
    bool held_ = false;
    std::map<std::string, std::shared_ptr<RecordingBinary>> offered_;
};

}  // namespace Orrery::Testing
