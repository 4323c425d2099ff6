#pragma once

#include "zan/core/resource/Resource.h"
#include "zan/core/resource/TextureResourceInfo.h"
#include "zan/core/serial/SerialClass.h"
#include "zan/core/serial/Record.h"
#include "zan/core/gx/zan_gx_common4.h"

#include <memory>
#include <string>

namespace Zan {

// A resource showing one texture: a picture file named by stTextureName (or inline image text),
// its size and the source rectangle layouts draw. The texture cell is shared with every layout
// and clone showing it. Files store the whole-picture rectangle as src_width = src_height = -1.
// Game thread only.
class ImageResource : public SerialClass<ImageResource, Resource> {
public:
    // src_width and src_height of a whole-picture rectangle in files.
    static constexpr float kWholePictureSize = -1.0f;

    static constexpr const char* kClassKey = "ImageResource";
    static constexpr const char* kLegacyKey = ".?AVCZanResource2D@@";
    static void DeclareProperties(TMemBinder<ImageResource>& properties);

    ImageResource();
    ImageResource(const ImageResource& other);
    ~ImageResource() override;

    bool Save(IFileIO* stream) override;
    // Version 1 only.
    bool Load(IFileIO* stream, int version) override;

    HRESULT RegisterScriptClass(HSQUIRRELVM v) override;
    HRESULT BindToTable(Sqrat::Object& table, const char* name) override;
    HRESULT BindToTableByName(Sqrat::Object& table, const char* name) override;
    SQInteger PushToScript(HSQUIRRELVM v) override;
    std::shared_ptr<Resource> Clone() override;
    std::string GetSourceName() override { return stTextureName; }
    bool LoadForDocument(const char* baseDirectory, bool) override { return LoadTexture(baseDirectory); }
    // The texture goes; the resource stays usable.
    bool ReleaseForDocument() override
    {
        UnloadTexture();
        return true;
    }

    // Loads stTextureName against the base folder (may be null); false for an empty name.
    virtual bool LoadTexture(const char* baseDirectory);
    // Drops this resource's handle (the texture lives on while others share it); true.
    virtual bool UnloadTexture();
    // File formats are D3DXIMAGE_FILEFORMAT values; true when the backend did not fail.
    virtual bool SaveTexture(const char* path, int fileFormat);
    virtual const char* DumpBase64();
    virtual bool RestoreBase64(const char* text);

    std::string stTextureName;
    TextureResourceInfo textureInfo;
    TextureHandle texture;
    int image_width = 256;
    int image_height = 256;
    float src_x = 0.0f;
    float src_y = 0.0f;
    float src_width = 0.0f;
    float src_height = 0.0f;
    bool fitOnLoad = true;
    bool wholePicture = true;

protected:
    // Reads the record with class T's block; no flag handling of the rectangle.
    template <class T>
    bool LoadImageRecord(IFileIO* stream, int version, T* self);
    // The image part of Save: flag, block and values of class T, the whole picture as -1/-1 when
    // substitute is set.
    template <class T>
    bool SaveImageRecord(IFileIO* stream, T* self, bool substitute);
};

template <class T>
inline bool ImageResource::SaveImageRecord(IFileIO* stream, T* self, bool substitute)
{
    if (stream == nullptr)
        return false;
    const float keptWidth = src_width;
    const float keptHeight = src_height;
    if (substitute && wholePicture) {
        src_width = kWholePictureSize;
        src_height = kWholePictureSize;
    }
    const bool written = WritePropertyRecord(stream, self);
    src_width = keptWidth;
    src_height = keptHeight;
    return written;
}

template <class T>
inline bool ImageResource::LoadImageRecord(IFileIO* stream, int version, T* self)
{
    return stream != nullptr && version == 1 && ReadPropertyRecord(stream, self);
}

// The image properties declared for class T (which derives from ImageResource).
template <class T>
void DeclareImageProperties(TMemBinder<T>& properties)
{
    properties.template AddProperty<int>("resourceID", &T::resourceID);
    properties.template AddProperty<std::string>("stName", &T::name);
    properties.template AddProperty<std::string>("stTextureName", &T::stTextureName);
    properties.template AddProperty<int>("image_width", &T::image_width);
    properties.template AddProperty<int>("image_height", &T::image_height);
    properties.template AddProperty<float>("src_x", &T::src_x);
    properties.template AddProperty<float>("src_y", &T::src_y);
    properties.template AddProperty<float>("src_width", &T::src_width);
    properties.template AddProperty<float>("src_height", &T::src_height);
}

}  // namespace Zan
