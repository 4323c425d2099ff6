#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace GX4 {
class IGraphics;
}

namespace pfx {
class DrawInfo;
namespace texture {
class HandleBase;
}
namespace model {
class HandleBase;
}
namespace fxsln {
class HandleBase;
}
}  // namespace pfx

namespace Orrery {

class IFXBinary;
class IFXEffect;

// The effect manager: loads effect binaries and the files they name, makes effects, holds the
// draw matrices and the pool of vertex buffers effects write into. Threads: the game thread
// initialises, finalises, loads, makes effects, sets matrices and draws; LoadBinary may also run
// on the System's worker; the loader thread (asynchronous mode) creates instances and updates
// effects, taking, locking and returning vertex buffers.
class IFX {
public:
    virtual std::shared_ptr<IFX> GetShared() = 0;
    // Finalises.
    virtual ~IFX() = default;
    // With asynchronous true the manager creates and advances effects on its own loader
    // thread. Always true.
    virtual bool Initialize(const std::shared_ptr<GX4::IGraphics>& graphics, bool asynchronous) = 0;
    virtual void Finalize() = 0;
    // A free buffer index, or -1 when none is free.
    virtual std::int32_t AcquireVertexBuffer() = 0;
    // Negative indices are ignored.
    virtual void ReleaseVertexBuffer(std::int32_t index) = 0;
    virtual void SetDrawVertexBuffer(std::int32_t index) = 0;
    // Selects the buffer for writing and locks it whole; always true (a failed lock leaves the
    // buffer without vertices).
    virtual bool LockVertexBuffer(std::int32_t index) = 0;
    virtual void UnlockVertexBuffer() = 0;
    // 16 floats each.
    virtual void SetProjectionMatrix(const float* matrix) = 0;
    // Also makes the camera matrix the identity.
    virtual void SetViewMatrix(const float* matrix) = 0;
    // The binary already loaded from path while one is alive, else a newly loaded one; empty
    // when the file does not load.
    virtual std::shared_ptr<IFXBinary> LoadBinary(const std::string& path) = 0;
    // binary must not be empty.
    virtual std::shared_ptr<IFXEffect> CreateEffect(const std::shared_ptr<IFXBinary>& binary) = 0;
    virtual void WakeLoader() = 0;
    virtual pfx::DrawInfo& GetDrawInfo() = 0;
    // Has the effect's instance created: by the loader thread (asynchronous) or at once.
    virtual void RequestLoad(const std::shared_ptr<IFXEffect>& effect) = 0;
    // Never empty: a texture whose files are all missing binds nothing.
    virtual std::shared_ptr<pfx::texture::HandleBase> CreateTexture(const std::u16string& folder,
                                                                    const std::u16string& name) = 0;
    // Empty when the file is missing.
    virtual std::shared_ptr<pfx::model::HandleBase> CreateModel(const std::u16string& folder,
                                                                const std::u16string& name) = 0;
    // Empty on failure.
    virtual std::shared_ptr<pfx::fxsln::HandleBase> CreateBinary(const std::u16string& folder,
                                                                 const std::u16string& name) = 0;
};

}  // namespace Orrery
