/*
 * Exposes ImageResource to Squirrel scripts. Path arguments go through PathArgument, and an empty
 * result makes the call return false without touching the resource. SaveTexture also rejects
 * format numbers outside D3DXIFF_BMP..D3DXIFF_PFM before narrowing them to int. The texture name
 * is bound twice, as stTextureName and st_texture_path, both naming the same member.
 */
#include "zan/core/resource/ImageResource.h"

#include "core/script/PathArgument.h"
#include "platform/graphics/writer/ImageFileFormat.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"

namespace Zan {

HRESULT ImageResource::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    SqratEx::FlexibleClass<ImageResource, SqratEx::ZanResourceAllocator<ImageResource>> script(v, "Zan::ImageResource");
    script.Func("LoadTexture", [](ImageResource& self, const Sqrat::Object& baseDirectory) {
              const std::optional<std::string> folder = Orrery::PathArgument(baseDirectory);
              // The && short-circuits, so LoadTexture runs only when the argument gave a folder.
              return folder && self.LoadTexture(folder->c_str());
          })
        .Func("SaveTexture", [](ImageResource& self, const Sqrat::Object& path, SQInteger fileFormat) {
            // The whole script number is checked: one beyond 32 bits names no format, whatever
            // its low bits are.
            if (fileFormat < D3DXIFF_BMP || fileFormat > D3DXIFF_PFM)
                return false;
            const std::optional<std::string> file = Orrery::PathArgument(path);
            // The range check above makes the narrowing to int exact.
            return file && self.SaveTexture(file->c_str(), static_cast<int>(fileFormat));
        })
        .Func("DumpBase64", [](ImageResource& self) { return std::string(self.DumpBase64()); })
        .Func("RestoreBase64", [](ImageResource& self, const std::string& text) { return self.RestoreBase64(text.c_str()); })
        .Var("resourceID", &ImageResource::resourceID)
        .Var("stName", &ImageResource::name)
        .Var("image_width", &ImageResource::image_width)
        .Var("image_height", &ImageResource::image_height)
        .Var("src_x", &ImageResource::src_x)
        .Var("src_y", &ImageResource::src_y)
        .Var("src_width", &ImageResource::src_width)
        .Var("src_height", &ImageResource::src_height)
        .Var("stTextureName", &ImageResource::stTextureName)
        .Var("st_texture_path", &ImageResource::stTextureName);
    return S_OK;
}

}  // namespace Zan
