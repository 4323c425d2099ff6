#pragma once

// A manager that records what a binary asks of it while loading, and answers textures, and
// binaries only for the names it is told.

#include <memory>
#include <string>
#include <vector>

#include "effect/manager/IFX.h"
#include "effect/runtime/DrawInfo.h"

namespace Orrery::Testing {

// GetShared relies on shared_from_this, so an instance has to be owned by a std::shared_ptr before
// anything calls it.
class RecordingFX : public IFX, public std::enable_shared_from_this<RecordingFX> {
public:
    std::shared_ptr<IFX> GetShared() override { return shared_from_this(); }
    bool Initialize(const std::shared_ptr<GX4::IGraphics>&, bool) override { return true; }
    void Finalize() override {}
    // No vertex buffer is ever handed out, while locking always reports success.
    std::int32_t AcquireVertexBuffer() override { return -1; }
    void ReleaseVertexBuffer(std::int32_t) override {}
    void SetDrawVertexBuffer(std::int32_t) override {}
    bool LockVertexBuffer(std::int32_t) override { return true; }
    void UnlockVertexBuffer() override {}
    void SetProjectionMatrix(const float*) override {}
    void SetViewMatrix(const float*) override {}
    std::shared_ptr<IFXBinary> LoadBinary(const std::string&) override { return {}; }
    std::shared_ptr<IFXEffect> CreateEffect(const std::shared_ptr<IFXBinary>&) override { return {}; }
    void WakeLoader() override {}
    // Hands out a reference to the member, so changes a caller makes persist across calls.
    pfx::DrawInfo& GetDrawInfo() override { return drawInfo; }
    void RequestLoad(const std::shared_ptr<IFXEffect>&) override {}
    std::shared_ptr<pfx::texture::HandleBase> CreateTexture(const std::u16string& folder,
                                                            const std::u16string& name) override
    {
        // Folder and name are joined with no separator, so the logged path is exactly what the
        // caller passed in the two parts.
        calls.push_back(u"texture " + folder + name);
        return {};
    }
    std::shared_ptr<pfx::model::HandleBase> CreateModel(const std::u16string& folder,
                                                        const std::u16string& name) override
    {
        calls.push_back(u"model " + folder + name);
        return {};
    }
    std::shared_ptr<pfx::fxsln::HandleBase> CreateBinary(const std::u16string& folder,
                                                         const std::u16string& name) override
    {
        calls.push_back(u"binary " + folder + name);
        return {};
    }

    // One entry per Create call, in call order, with duplicates kept.
    std::vector<std::u16string> calls;
    pfx::DrawInfo drawInfo;
};

}  // namespace Orrery::Testing
