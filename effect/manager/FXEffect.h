#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "effect/manager/IFXEffect.h"
#include "effect/runtime/math/Matrix.h"

namespace pfx {
class Effect;
}

namespace Orrery {

class FXLoaderList;
class FXVertexBuffer;
class IFX;
class IFXBinary;

// One playing effect: a runtime instance from its binary's pool, the wanted frame, world
// matrix and colour, and the vertex buffer its last update wrote. Threads: Update,
// CreateInstance and the device hooks on the loader thread (the game thread when the manager is
// synchronous); the setters, IsFinished and Draw on the game thread. One lock covers stepping,
// writing, drawing and the device hooks; a second, short one the wanted frame, colour and
// matrix, which Update copies before it steps (so no torn matrix is ever read). The instance is
// set once, under both. The game thread owns the effect: it ends where its last holder lets it
// go, after leaving the loader's list, so never on the loader thread.
class FXEffect final : public IFXEffect, public std::enable_shared_from_this<FXEffect> {
public:
    FXEffect() = default;
    ~FXEffect() override;

    static std::shared_ptr<FXEffect> Make();
    // The loader's list the effect was posted to; it leaves it before it ends. Before it is
    // posted, on the posting thread.
    void ListIn(std::shared_ptr<FXLoaderList> list) { loaderList_ = std::move(list); }
    // Keeps the binary, takes its manager and asks the manager for the instance.
    bool Bind(const std::shared_ptr<IFXBinary>& binary);

    std::shared_ptr<IFXEffect> GetShared() override;
    bool CreateInstance() override;
    void OnLostDevice() override;
    void OnResetDevice() override;
    void SetFrame(float frame) override;
    void Draw() override;
    void Rewind() override;
    void Stop() override;
    void SetWorldMatrix(const D3DXMATRIX* matrix) override;
    void SetColor(float red, float green, float blue, float alpha) override;
    void SetColorVector(const D3DXVECTOR4* color) override;
    void SetOffset(float x, float y, float z) override;
    void SetOffsetVector(const D3DXVECTOR4* offset) override;
    bool IsFinished() override;
    bool Update() override;

    // For tests: the instance and the buffer the last update wrote (-1 without one).
    pfx::Effect* Instance();
    std::int32_t BufferIndex();
    float CurrentFrame();

private:
    // Gives the instance back to its binary's pool.
    struct ReturnToPool {
        IFXBinary* binary;
        void operator()(pfx::Effect* instance) const;
    };

    bool Over() const;
    // Raised by the loader's list while the call into this effect should end early; null when
    // the effect is not listed.
    const std::atomic<bool>* Cancel() const;

    std::shared_ptr<IFXBinary> binary_;
    IFX* manager_ = nullptr;
    std::shared_ptr<FXLoaderList> loaderList_;
    std::mutex mutex_;
    std::unique_ptr<pfx::Effect, ReturnToPool> instance_;
    std::shared_ptr<FXVertexBuffer> vertexBuffer_;
    float currentFrame_ = 0.0f;

    std::mutex stateMutex_;
    pfx::math::Matrix world_;
    float colour_[4] = {1, 1, 1, 1};  // a scale: the effect's own colours until SetColor
    float offset_[4] = {0, 0, 0, 1};
    float targetFrame_ = 0.0f;
};

}  // namespace Orrery
