#pragma once

#include <memory>
#include <string>

namespace GX4 {
class IGraphics;
}

namespace Orrery {

class IFXBinary;
class IFXEffect;

// The effect manager: loads effect binaries, makes effects and holds the draw matrices.
class IFX {
public:
    virtual ~IFX() = default;

    // With asynchronous true the manager creates and advances effects on its own loader
    // thread. The result is not tested.
    virtual bool Initialize(const std::shared_ptr<GX4::IGraphics>& graphics, bool asynchronous) = 0;
    // The binary already loaded from path while one is alive, else a newly loaded one; empty
    // when the file does not load.
    virtual std::shared_ptr<IFXBinary> LoadBinary(const std::string& path) = 0;
    // binary must not be empty.
    virtual std::shared_ptr<IFXEffect> CreateEffect(const std::shared_ptr<IFXBinary>& binary) = 0;
    // 16 floats each.
    virtual void SetViewMatrix(const float* matrix) = 0;
    virtual void SetProjectionMatrix(const float* matrix) = 0;
};

}  // namespace Orrery
