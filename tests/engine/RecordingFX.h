/*
 * Implements the engine's effect-manager interface for tests. Every Create and Load method returns
 * null, AcquireVertexBuffer returns -1, and the other calls succeed without doing anything. Three
 * calls leave a trace in public vectors: SetViewMatrix and SetProjectionMatrix append a copy of
 * the matrix they receive, and LoadBinary appends the path it was asked for. GetShared uses
 * enable_shared_from_this, so the object must already be owned by a std::shared_ptr when the
 * engine calls it.
 */
#pragma once

// An effect manager for engine tests: it loads and makes nothing and records the matrices the
// engine hands it, as 16 floats each.

#include "effect/manager/IFX.h"
#include "effect/runtime/DrawInfo.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace EngineTests {

class RecordingFX : public Orrery::IFX, public std::enable_shared_from_this<RecordingFX> {
public:
    using Matrix = std::array<float, 16>;

    std::shared_ptr<Orrery::IFX> GetShared() override { return shared_from_this(); }
    bool Initialize(const std::shared_ptr<GX4::IGraphics>&, bool) override { return true; }
    void Finalize() override {}
    std::int32_t AcquireVertexBuffer() override { return -1; }
    void ReleaseVertexBuffer(std::int32_t) override {}
    void SetDrawVertexBuffer(std::int32_t) override {}
    bool LockVertexBuffer(std::int32_t) override { return true; }
    void UnlockVertexBuffer() override {}
    // The pointer must cover at least 16 floats, because Copy reads exactly that many.
    void SetProjectionMatrix(const float* matrix) override { projections.push_back(Copy(matrix)); }
    void SetViewMatrix(const float* matrix) override { views.push_back(Copy(matrix)); }
    std::shared_ptr<Orrery::IFXBinary> LoadBinary(const std::string& path) override
    {
        binaryPaths.push_back(path);
        return nullptr;
    }
    std::shared_ptr<Orrery::IFXEffect> CreateEffect(const std::shared_ptr<Orrery::IFXBinary>&) override
    {
        return nullptr;
    }
    void WakeLoader() override {}
    pfx::DrawInfo& GetDrawInfo() override { return drawInfo_; }
    void RequestLoad(const std::shared_ptr<Orrery::IFXEffect>&) override {}
    std::shared_ptr<pfx::texture::HandleBase> CreateTexture(const std::u16string&, const std::u16string&) override
    {
        return nullptr;
    }
    std::shared_ptr<pfx::model::HandleBase> CreateModel(const std::u16string&, const std::u16string&) override
    {
        return nullptr;
    }
    std::shared_ptr<pfx::fxsln::HandleBase> CreateBinary(const std::u16string&, const std::u16string&) override
    {
        return nullptr;
    }

    // These vectors grow in call order and this class never clears them, so a test sees every call
    // made since the object was created.
    std::vector<Matrix> views;
    std::vector<Matrix> projections;
    std::vector<std::string> binaryPaths;

private:
    static Matrix Copy(const float* matrix)
    {
        Matrix copy{};
        for (int i = 0; i < 16; ++i)
            copy[static_cast<std::size_t>(i)] = matrix[i];
        return copy;
    }

    // GetDrawInfo returns this by reference, so anything the engine writes into it is still there
    // on its next call.
    pfx::DrawInfo drawInfo_;
};

}  // namespace EngineTests
