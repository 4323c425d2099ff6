#include "engine/render/IManager.h"

namespace Orrery::Renderer {
namespace {

// Stands in until the render machine is built: no render function, so frames draw no scene.
class NullManager final : public IManager {
public:
    bool Initialize(Sqrat::Table&, const std::shared_ptr<GX4::IGraphics>&) override { return false; }
    bool HasRenderFunction() override { return false; }
    void CallRenderFunction() override {}
    void Render(const char*) override {}
};

}  // namespace

std::shared_ptr<IManager> CreateManager()
{
    return std::make_shared<NullManager>();
}

}  // namespace Orrery::Renderer
