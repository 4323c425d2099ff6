/*
 * Builds the engine for tests and tears it down: a window, the graphics device, the script machine
 * with the root functions and an orrery table, and the System bound to all three. A test can then
 * run script source, evaluate expressions, tick updates and draw frames. Construction and
 * destruction follow fixed orders around the System, which holds the graphics object and the
 * script table. LoopHooks add the caller's work at set points of each tick, frame and shutdown.
 * EngineFixture wraps one harness per test and keeps the last read-back image for failed tests.
 */
#include "tests/engine/EngineFixture.h"

#include "core/script/ScriptHost.h"
#include "core/script/bind/Function.h"
#include "core/script/bind/Table.h"
#include "app/script/functions/root/RootFunctions.h"
#include "app/system/System.h"
#include "host/window/Messages.h"
#include "host/window/Window.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace EngineTests {
namespace {

constexpr char kWindowClass[] = "engine-test";

}  // namespace

EngineHarness::EngineHarness(int width, int height)
{
    // An overwrite argument of 0 keeps any value already in the environment, so a caller can still
    // choose another video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExA(&windowClass);
    window_ = CreateWindowExA(kWindowClass, "engine test", width, height);
    if (window_ == nullptr)
        throw std::runtime_error("the test window cannot be made");
    graphics_ = GX4::CreateGraphics();
    // On failure the device object and the window are released before throwing, because a
    // destructor never runs for a constructor that throws.
    if (!graphics_->Create(window_, width, height, false)) {
        graphics_.reset();
        Host::ReleaseWindow(window_);
        throw std::runtime_error("the graphics device cannot be made");
    }

    // The start-up order of the game, without input, sound, effects and layouts.
    vm_ = Orrery::CreateScriptVM();
    RegisterRootFunctions(vm_);
    Sqrat::Table systemTable(vm_);
    // The table is bound as orrery before the System attaches to it, so scripts reach the engine
    // through that name.
    Sqrat::RootTable(vm_).Bind("orrery", systemTable);
    system_ = Orrery::System::Create();
    Orrery::System::SetInstance(system_);
    system_->SetGraphics(graphics_);
    system_->AttachScriptTable(systemTable);
    system_->CreateRenderer(systemTable, graphics_);
    system_->SetWindowHandle(window_);
}

EngineHarness::~EngineHarness()
{
    // The shutdown order of the game: the system lets go of the scripts before the machine
    // closes, and the device goes last.
    Orrery::System::SetInstance(nullptr);
    system_->Release();
    sq_close(vm_);
    system_.reset();
    if (hooks_.afterClose)
        hooks_.afterClose();
    graphics_->Release();
    graphics_.reset();
    Host::ReleaseWindow(window_);
}

std::string EngineHarness::Run(const std::string& source, const std::string& name)
{
    // The stack top is restored on every path. A compile error, a failed call or a leftover value
    // therefore never grows the stack between runs.
    const SQInteger top = sq_gettop(vm_);
    std::string error;
    // The final SQTrue arguments make the compiler and the call raise errors, which leaves text
    // for LastErrorText.
    if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), name.c_str(), SQTrue))) {
        error = "compile: " + Sqrat::LastErrorText(vm_);
    } else {
        sq_pushroottable(vm_);
        if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQTrue)))
            error = Sqrat::LastErrorText(vm_);
    }
    sq_settop(vm_, top);
    return error;
}

Sqrat::Object EngineHarness::Evaluate(const std::string& expression)
{
    // If compiling or calling fails, value stays default-constructed.
    const std::string source = "return " + expression + ";";
    const SQInteger top = sq_gettop(vm_);
    Sqrat::Object value;
    if (SQ_SUCCEEDED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), "evaluate", SQTrue))) {
        sq_pushroottable(vm_);
        // With retval SQTrue the result is left on top of the stack, so it is read at -1 before
        // the stack is reset.
        if (SQ_SUCCEEDED(sq_call(vm_, 1, SQTrue, SQTrue)))
            value = Sqrat::Object::FromStack(vm_, -1);
    }
    sq_settop(vm_, top);
    return value;
}

void EngineHarness::Tick(int count)
{
    for (int tick = 0; tick < count; ++tick) {
        system_->Update();
        if (hooks_.afterUpdate)
            hooks_.afterUpdate();
    }
}

void EngineHarness::Frame(int count)
{
    GX4::IGraphicsContext& context = Context();
    for (int frame = 0; frame < count; ++frame) {
        if (hooks_.beforeScene)
            hooks_.beforeScene();
        // A frame whose scene cannot begin is skipped, hooks after beforeScene included, and it
        // still counts toward count.
        if (!context.BeginScene())
            continue;
        // Restoring the screen target before the clear makes the clear, not only the draw, land on
        // the back buffer.
        system_->RestoreScreenTarget();
        context.Clear(clearColor_);
        system_->Draw();
        if (hooks_.afterDraw)
            hooks_.afterDraw();
        context.EndScene();
        context.Present(0);
    }
}

Host::RgbaImage EngineHarness::ReadBack()
{
    Host::RgbaImage image;
    Host::ReadBackBuffer((*graphics_->GetDevice())->GetDevice(), image);
    return image;
}

GX4::IGraphicsContext& EngineHarness::Context() const
{
    return **graphics_->GetContext();
}

void EngineFixture::SetUp()
{
    engine_ = std::make_unique<EngineHarness>();
}

void EngineFixture::TearDown()
{
    // Only a failed test whose last read-back image has a width above 0 writes a file.
    if (HasFailure() && lastImage_.width > 0) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path(VIREO_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(folder);
        Host::WritePng((folder / (std::string(info->test_suite_name()) + "." + info->name() + ".png")).string(),
                       lastImage_);
    }
    // The harness is destroyed only after the image has been saved.
    engine_.reset();
}

void EngineFixture::Run(const std::string& source)
{
    const std::string error = engine_->Run(source);
    // ASSERT returns only from this helper, so the calling test carries on after a failed script
    // unless it checks HasFatalFailure.
    ASSERT_EQ(error, "") << source;
}

Host::RgbaImage EngineFixture::ReadBack()
{
    // Keeps a copy for TearDown before returning it.
    lastImage_ = engine_->ReadBack();
    return lastImage_;
}

}  // namespace EngineTests
