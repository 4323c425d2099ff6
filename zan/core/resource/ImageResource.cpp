/*
 * Implements the image resource's record, texture life and base64 transfer. Save stores the
 * rectangle through SaveImageRecord with whole-picture substitution on. Load reads the record back
 * and recognises a -1/-1 rectangle as the whole picture. LoadTexture then takes the image size
 * from the texture and, for a whole or fitting picture, the source rectangle too. DumpBase64 and
 * RestoreBase64 go through textureInfo.
 */
#include "zan/core/resource/ImageResource.h"

#include "core/script/PathArgument.h"
#include "zan/core/resource/ResourceBinding.h"
#include "zan/core/serial/Record.h"

namespace Zan {

void ImageResource::DeclareProperties(TMemBinder<ImageResource>& properties)
{
    DeclareImageProperties(properties);
}

ImageResource::ImageResource() = default;

ImageResource::ImageResource(const ImageResource& other) = default;

ImageResource::~ImageResource() = default;

bool ImageResource::Save(IFileIO* stream)
{
    return SaveImageRecord(stream, this, true);
}

bool ImageResource::Load(IFileIO* stream, int version)
{
    if (!LoadImageRecord(stream, version, this))
        return false;
    // A stored -1 x -1 rectangle marks the whole picture, and LoadTexture replaces it with the
    // texture's real size. For example, a 512 x 256 texture gives src_width 512 and src_height
    // 256.
    wholePicture = src_width == kWholePictureSize && src_height == kWholePictureSize;
    // After a load the stored rectangle stands; only wholePicture makes LoadTexture overwrite it.
    fitOnLoad = false;
    return true;
}

HRESULT ImageResource::BindToTable(Sqrat::Object& table, const char* name)
{
    return BindResourceToTable(*this, table, name);
}

HRESULT ImageResource::BindToTableByName(Sqrat::Object& table, const char* name)
{
    return BindResourceToTableByName(*this, table, name);
}

SQInteger ImageResource::PushToScript(HSQUIRRELVM v)
{
    return PushResourceToScript(*this, v);
}

std::shared_ptr<Resource> ImageResource::Clone()
{
    auto* copy = new ImageResource(*this);
    std::shared_ptr<Resource> handle = copy->GetSelf();
    ReleaseReference(copy);
    return handle;
}

bool ImageResource::LoadTexture(const char* baseDirectory)
{
    // A name is taken whole or not at all (a script may have set it).
    if (stTextureName.empty() || !Orrery::IsWholeName(stTextureName))
        return false;
    textureInfo.stFilePath = stTextureName;
    if (!textureInfo.Load(baseDirectory, true)) {
        // Empties the cell for every layout that shows it.
        texture.Release();
        return false;
    }
    texture = textureInfo.texture;
    // An empty handle leaves image size and rectangle as they were, and the function returns
    // false.
    if (texture) {
        image_width = texture.info.imageWidth;
        image_height = texture.info.imageHeight;
        if (fitOnLoad || wholePicture) {
            src_x = 0.0f;
            src_y = 0.0f;
            src_width = static_cast<float>(image_width);
            src_height = static_cast<float>(image_height);
        }
    }
    return static_cast<bool>(texture);
}

bool ImageResource::UnloadTexture()
{
    // Assigning an empty handle, unlike the Release in LoadTexture, leaves the shared cell to the
    // other holders.
    texture = TextureHandle();
    return true;
}

bool ImageResource::SaveTexture(const char* path, int fileFormat)
{
    IGraphics* graphics = GraphicsInstance();
    if (graphics == nullptr)
        return false;
    // The int goes straight to the backend's format type; the script binding range-checks it
    // before it gets here.
    return SUCCEEDED(graphics->SaveTexture(path, texture, static_cast<D3DXIMAGE_FILEFORMAT>(fileFormat)));
}

const char* ImageResource::DumpBase64()
{
    return textureInfo.GetTextureData();
}

bool ImageResource::RestoreBase64(const char* text)
{
    // Size is taken from whatever texture textureInfo holds after the attempt, even when it
    // reports failure.
    const bool restored = textureInfo.SetTextureData(text);
    texture = textureInfo.texture;
    image_width = texture.info.imageWidth;
    image_height = texture.info.imageHeight;
    return restored;
}

}  // namespace Zan
