/*
 * Registers RenderTarget with a script machine as "Zan::RenderTarget", with script instances made
 * through ZanResourceAllocator. It binds thin wrappers over the target's loading, capture, buffer
 * and system-memory calls, and exposes the resource's identity and image rectangle fields as
 * script variables.
 */
#include "zan/core/resource/RenderTarget.h"

#include "core/script/PathArgument.h"
#include "core/script/ScriptErrorLog.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"

namespace Zan {

HRESULT RenderTarget::RegisterScriptClass(HSQUIRRELVM v)
{
    // Only a null machine fails; past this point the function always answers S_OK.
    if (v == nullptr)
        return E_INVALIDARG;
    SqratEx::FlexibleClass<RenderTarget, SqratEx::ZanResourceAllocator<RenderTarget>> script(v, "Zan::RenderTarget");
    script.Func("LoadTexture", [](RenderTarget& self, const Sqrat::Object& baseDirectory) {
              // When PathArgument yields no folder, the && stops before LoadTexture and the script
              // gets false.
              const std::optional<std::string> folder = Orrery::PathArgument(baseDirectory);
              return folder && self.LoadTexture(folder->c_str());
          })
        .Func("SetCapture", [](RenderTarget& self) { self.SetCapture(); })
        .Func("CreateBuffer", [](RenderTarget& self, int width, int height, int bufferFormat) {
            // CreateBuffer answers true even when it made no texture, so the fault text is what
            // tells a script why. An empty fault (texture made, or no device) logs nothing, and
            // the script still gets CreateBuffer's own answer.
            const bool made = self.CreateBuffer(width, height, bufferFormat);
            if (const std::string fault = self.BufferFault(); !fault.empty())
                Orrery::ReportScriptError("RenderTarget.CreateBuffer", fault);
            return made;
        })
        .Func("SaveToSystemMemory", [](RenderTarget& self) { return self.SaveToSystemMemory(); })
        .Var("resourceID", &RenderTarget::resourceID)
        .Var("stName", &RenderTarget::name)
        .Var("image_width", &RenderTarget::image_width)
        .Var("image_height", &RenderTarget::image_height)
        .Var("src_x", &RenderTarget::src_x)
        .Var("src_y", &RenderTarget::src_y)
        .Var("src_width", &RenderTarget::src_width)
        .Var("src_height", &RenderTarget::src_height);
    return S_OK;
}

}  // namespace Zan
