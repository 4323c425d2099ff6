#include "effect/manager/FX.h"

namespace Orrery {
namespace {

// Stands in until the effect runtime is built: loads nothing, so no effect is ever made.
class NullFX final : public IFX {
public:
    bool Initialize(const std::shared_ptr<GX4::IGraphics>&, bool) override { return false; }
    std::shared_ptr<IFXBinary> LoadBinary(const std::string&) override { return {}; }
    std::shared_ptr<IFXEffect> CreateEffect(const std::shared_ptr<IFXBinary>&) override { return {}; }
    void SetViewMatrix(const float*) override {}
    void SetProjectionMatrix(const float*) override {}
};

}  // namespace

std::shared_ptr<IFX> FX::Create()
{
    return std::make_shared<NullFX>();
}

}  // namespace Orrery
