#pragma once

#include <memory>
#include <string>

#include "effect/runtime/model/M3dgModelHandle.h"

class IDirect3DDevice9;

namespace Orrery {

// The engine's effect model: the runtime's handle plus its device buffers' lifetime. Made by
// the manager's CreateModel, which registers it in the model names; its buffers are released
// and made again by the manager's device hooks. Drawing thread for draws; the hooks and the
// destructor run where no draw of the model is under way.
class FXModelHandle final : public pfx::model::M3dgModelHandle {
public:
    FXModelHandle(std::u16string name, std::unique_ptr<pfx::model::ModelImage> image, IDirect3DDevice9* device);
    ~FXModelHandle() override;

    const std::u16string& Name() const { return name_; }
    // Device hooks: release the buffers (flag cleared) / make them (flag set).
    void ReleaseBuffers();
    void RestoreBuffers(IDirect3DDevice9* device);

private:
    std::u16string name_;
};

}  // namespace Orrery
