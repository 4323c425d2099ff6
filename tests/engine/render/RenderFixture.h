#pragma once

// The engine harness with a test drawable class "Probe" whose draws are logged, and access to
// the render machine.

#include "engine/render/Manager.h"
#include "tests/engine/EngineFixture.h"

#include <functional>
#include <string>
#include <vector>

class IDirect3DDevice9;

namespace GX4 {
struct TextureHandle;
}

namespace EngineTests {

class RenderTest : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs source in the render machine; fails the test when it does not compile or run.
    void RunInRenderMachine(const std::string& source);
    Sqrat::Object Evaluate(const std::string& expression) { return Engine().Evaluate(expression); }
    bool Bool(const std::string& expression);
    // The system's draw of one frame (the render function), without a scene around it.
    void DrawScene();
    IDirect3DDevice9* Device();
    // Level 0 of a render texture.
    Host::RgbaImage ReadBack(const GX4::TextureHandle& texture);
    using EngineFixture::ReadBack;

public:
    // What probes drew, in order: their names.
    std::vector<std::string> drawn_;
    // Called by every probe draw after logging, with the probe's name.
    std::function<void(const std::string&)> onProbeDraw_;

protected:
    Orrery::Renderer::Manager* manager_ = nullptr;
};

}  // namespace EngineTests
