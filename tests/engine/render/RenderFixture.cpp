/*
 * Sets up a render test fixture. After the engine harness starts, it stores the fixture in a
 * file-level pointer and fetches the renderer manager from the script value orrery.renderer. It
 * also binds a script class Probe and a MakeProbe helper. A probe connected to a command slot
 * appends its name to drawn_ and then calls onProbeDraw_ each time the slot runs it. Other helpers
 * run source in the render machine, draw one frame and read back level 0 of a render texture.
 */
#include "tests/engine/render/RenderFixture.h"

#include "core/system/Object.h"
#include "core/script/bind/Sqrat.h"
#include "app/system/System.h"
#include "engine/render/CommandSlot.h"
#include "host/d3d9/D3D9.h"
#include "platform/graphics/ID3D9Device.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/TextureHandle.h"

namespace EngineTests {
namespace {

// Set from SetUp until TearDown; the slot callback holds only the probe, which reaches drawn_
// through this.
RenderTest* gCurrentTest = nullptr;

// A drawable for tests: connected to a slot, it logs its name each time the slot runs it.
class Probe : public Orrery::Object, public std::enable_shared_from_this<Probe> {
public:
    explicit Probe(HSQUIRRELVM v) { AttachSystem(v); }

    void ConnectRenderSlot(const std::shared_ptr<Orrery::Renderer::CommandSlot>& slot, std::int32_t order)
    {
        // Disconnecting first keeps a probe on one slot at most: connecting again moves it, and a
        // null slot only detaches it.
        connection_.disconnect();
        if (slot)
            connection_ = slot->Connect(order, [this] { Drawn(); });
    }

    void Drawn()
    {
        // After TearDown, draws are dropped.
        if (gCurrentTest == nullptr)
            return;
        gCurrentTest->drawn_.push_back(name);
        if (gCurrentTest->onProbeDraw_)
            gCurrentTest->onProbeDraw_(name);
    }

    std::string name;

private:
    boost::signals2::scoped_connection connection_;
};

}  // namespace

void RenderTest::SetUp()
{
    EngineFixture::SetUp();
    gCurrentTest = this;
    HSQUIRRELVM v = Engine().Vm();
    // The value is pushed so the native instance can be read from the stack, then popped.
    const Sqrat::Object renderer = Engine().Evaluate("orrery.renderer");
    sq_pushobject(v, renderer.GetObject());
    manager_ = Sqrat::GetInstance<Orrery::Renderer::Manager>(v, -1);
    sq_pop(v, 1);
    ASSERT_NE(manager_, nullptr);

    // Probe's constructor takes the VM and attaches the system.
    Sqrat::Class<Probe, Sqrat::SharedPoolAllocator<Probe>> probe(v, "Probe");
    probe.Var("name", &Probe::name).Func("ConnectRenderSlot", &Probe::ConnectRenderSlot);
    Sqrat::RootTable(v).Bind("Probe", probe);
    Run("function MakeProbe(name) { local p = Probe(); p.name = name; return p; }");
}

void RenderTest::TearDown()
{
    EngineFixture::TearDown();
    gCurrentTest = nullptr;
}

void RenderTest::RunInRenderMachine(const std::string& source)
{
    HSQUIRRELVM v = manager_->RenderMachine();
    // The stack top is saved because compiling pushes a closure and the call leaves values behind.
    const SQInteger top = sq_gettop(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "render", SQTrue)));
    sq_pushroottable(v);
    const bool ran = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    // The stack is restored before the assertion, so a failed run leaves nothing on the render
    // machine's stack.
    sq_settop(v, top);
    ASSERT_TRUE(ran);
}

bool RenderTest::Bool(const std::string& expression)
{
    const Sqrat::Object value = Evaluate(expression);
    // Only a true boolean answers true; an integer 1 or any other type gives false.
    return value.GetType() == OT_BOOL && value.GetObject()._unVal.nInteger != 0;
}

void RenderTest::DrawScene()
{
    Engine().System()->Draw();
}

IDirect3DDevice9* RenderTest::Device()
{
    return (*Engine().Graphics()->GetDevice())->GetDevice();
}

Host::RgbaImage RenderTest::ReadBack(const GX4::TextureHandle& texture)
{
    Host::RgbaImage image;
    IDirect3DSurface9* surface = nullptr;
    // A texture without a resource, or one whose surface fails, gives an empty image.
    if (texture.resource->Get() != nullptr && SUCCEEDED(texture.resource->Get()->GetSurfaceLevel(0, &surface))) {
        Host::ReadSurface(Device(), surface, image);
        // Releases the reference GetSurfaceLevel added.
        surface->Release();
    }
    return image;
}

}  // namespace EngineTests
