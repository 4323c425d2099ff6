#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effect/manager/IFXBinary.h"
#include "effect/runtime/HandleBase.h"
#include "effect/runtime/fxsln/Image.h"

namespace pfx {
namespace model {
class HandleBase;
}
namespace texture {
class HandleBase;
}
}  // namespace pfx

namespace Orrery {

class FXNameTable;

// One loaded effect file: its image (validated and relocated once), the textures, models and
// other binaries it names, and a pool of instances. Load runs on the thread that asks for the
// binary (game thread or System worker); AcquireInstance where instances are made (the loader
// thread); ReleaseInstance where effects die; ClearPool in the device-lost hook. The pool is
// locked; the image is read-only after Load.
class FXBinary final : public pfx::fxsln::HandleBase, public IFXBinary {
public:
    // Files larger than this are refused before anything is allocated for them.
    static constexpr std::uint32_t kMaxFileBytes = 256u << 20;

    FXBinary() = default;
    ~FXBinary() override;
    FXBinary(const FXBinary&) = delete;
    FXBinary& operator=(const FXBinary&) = delete;

    // Reads the file whole through the package reader, validates and relocates it, then loads
    // what it names. False when it cannot be read or is invalid.
    bool Load(const std::string& path, const std::shared_ptr<IFX>& manager);
    // A binary referenced by others keeps its name in the effect names hash while it lives.
    void SetName(const std::u16string& name, const std::shared_ptr<FXNameTable>& names);

    const pfx::fxsln::Image* GetImage() const override { return image_.get(); }
    std::shared_ptr<IFX>* GetManager() override { return &manager_; }
    pfx::Effect* AcquireInstance(const std::atomic<bool>* cancel = nullptr) override;
    void ReleaseInstance(pfx::Effect* instance) override;
    bool ClearPool() override;
    bool IsLoading() override { return false; }

    // The folder a binary's texture/, model/ and fxsln/ folders are in: the parent of the
    // path's parent followed by "/" ('/' and '\' both separate), or empty.
    static std::u16string BaseFolder(const std::u16string& path);

    const std::vector<std::shared_ptr<pfx::texture::HandleBase>>& Textures() const { return textures_; }
    const std::vector<std::shared_ptr<pfx::model::HandleBase>>& Models() const { return models_; }
    const std::vector<std::shared_ptr<pfx::fxsln::HandleBase>>& ReferencedEffects() const { return effects_; }

private:
    std::vector<pfx::Effect*> TakePool();

    std::shared_ptr<IFX> manager_;
    std::u16string name_;
    std::weak_ptr<FXNameTable> names_;
    std::unique_ptr<pfx::fxsln::Image> image_;
    std::vector<std::shared_ptr<pfx::texture::HandleBase>> textures_;
    std::vector<std::shared_ptr<pfx::model::HandleBase>> models_;
    std::vector<std::shared_ptr<pfx::fxsln::HandleBase>> effects_;
    std::mutex poolMutex_;
    std::vector<pfx::Effect*> pool_;
};

}  // namespace Orrery
