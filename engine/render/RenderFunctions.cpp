/*
 * Gives render scripts control of the graphics context's render states, and a way to run further
 * script files. Each state function finds the manager through the machine's foreign pointer and
 * changes the context only when the manager has one.
 */
#include "engine/render/RenderFunctions.h"

#include "core/script/PathArgument.h"
#include "core/script/ScriptHost.h"
#include "engine/render/Manager.h"
#include "platform/graphics/IGraphicsContext.h"

#include <string>

namespace Orrery::Renderer {
namespace {

// Runs change on the context of the machine's manager, when there is one.
template <class Change>
void OnContext(HSQUIRRELVM v, Change change)
{
    Manager* manager = Manager::FromRenderMachine(v);
    if (GX4::IGraphicsContext* context = manager != nullptr ? manager->Context() : nullptr)
        change(*context);
}

}  // namespace

void RegisterRenderFunctions(Sqrat::Table& root)
{
    root.Func("CompileFile", [](HSQUIRRELVM v, const Sqrat::Object& path, Sqrat::Object environment) {
            const std::optional<std::string> file = PathArgument(path);
            // A path that PathArgument cannot turn into a string returns false without compiling.
            // Otherwise the file is compiled in v with the given environment.
            return file && CompileFile(v, file->c_str(), environment);
        })
        // Only the boolean true turns the alpha test on.
        .Func("SetAlphaTest", [](HSQUIRRELVM v, HSQOBJECT on) {
            // Taking the raw HSQOBJECT skips Sqrat's bool conversion; for OT_BOOL the value sits
            // in nInteger.
            const bool enable = on._type == OT_BOOL && on._unVal.nInteger != 0;
            OnContext(v, [enable](GX4::IGraphicsContext& context) { context.SetAlphaTest(enable); });
        })
        .Func("SetAlphaBlend", [](HSQUIRRELVM v, bool on) {
            OnContext(v, [on](GX4::IGraphicsContext& context) { context.SetAlphaBlend(on); });
        })
        .Func("SetZTest", [](HSQUIRRELVM v, bool on) {
            OnContext(v, [on](GX4::IGraphicsContext& context) { context.SetZTest(on); });
        })
        .Func("SetZWrite", [](HSQUIRRELVM v, bool on) {
            OnContext(v, [on](GX4::IGraphicsContext& context) { context.SetZWrite(on); });
        })
        .Func("SetBlend", [](HSQUIRRELVM v, int mode) {
            OnContext(v, [mode](GX4::IGraphicsContext& context) { context.SetBlend(mode); });
        })
        .Func("SetFilter", [](HSQUIRRELVM v, int mode) {
            OnContext(v, [mode](GX4::IGraphicsContext& context) {
                // The integer is cast unchanged to the D3D enum, so scripts must pass D3D's own
                // filter and cull values.
                context.SetFilter(static_cast<D3DTEXTUREFILTERTYPE>(mode));
            });
        })
        .Func("SetCulling", [](HSQUIRRELVM v, int mode) {
            OnContext(v, [mode](GX4::IGraphicsContext& context) { context.SetCulling(static_cast<D3DCULL>(mode)); });
        });
}

}  // namespace Orrery::Renderer
