#pragma once

#include <memory>

namespace GX4 {
class IGraphics;
}
namespace Sqrat {
class Table;
}

namespace Orrery::Renderer {

// What the system needs of the render manager: the render machine's set-up, its render
// function (drawn once per frame) and its named draw functions.
class IManager {
public:
    virtual ~IManager() = default;

    // Creates the render machine and binds the manager into the "orrery" table as `renderer`.
    virtual bool Initialize(Sqrat::Table& table, const std::shared_ptr<GX4::IGraphics>& graphics) = 0;
    // True when a render function is set.
    virtual bool HasRenderFunction() = 0;
    // Calls the render function with no arguments.
    virtual void CallRenderFunction() = 0;
    // Calls the render machine's function of that name.
    virtual void Render(const char* name) = 0;
};

// A new render manager, not yet initialised.
std::shared_ptr<IManager> CreateManager();

}  // namespace Orrery::Renderer
