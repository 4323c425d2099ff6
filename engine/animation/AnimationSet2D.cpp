#include "engine/animation/AnimationSet2D.h"

#include <regex>
#include <vector>

#include "core/files/FileFinder.h"
#include "core/files/PackageFileSystem.h"
#include "core/script/PathArgument.h"
#include "core/script/bind/Convert.h"
#include "core/script/bind/Object.h"
#include "core/system/ISystem.h"
#include "engine/animation/Animation2DProperty.h"
#include "engine/animation/AnimationFileReader.h"
#include "engine/animation/AnimationResources.h"
#include "host/d3d9/IDirect3DTexture9.h"
#include "host/text/LoosePath.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/image/ImageLoader.h"

namespace Orrery {

namespace {

// The integers of a script array; false when an element is not a number.
bool ReadIntegers(const Sqrat::Object& array, std::vector<std::int32_t>& out)
{
    HSQUIRRELVM v = array.GetVM();
    const SQInteger top = sq_gettop(v);
    array.Push(v);
    const SQInteger size = sq_getsize(v, -1);
    bool ok = true;
    for (SQInteger i = 0; i < size && ok; ++i) {
        sq_pushinteger(v, i);
        SQInteger value = 0;
        ok = SQ_SUCCEEDED(sq_get(v, -2)) && SQ_SUCCEEDED(sq_getinteger(v, -1, &value));
        out.push_back(static_cast<std::int32_t>(value));
        sq_settop(v, top + 1);
    }
    sq_settop(v, top);
    return ok;
}

std::int32_t IntegerOf(const Sqrat::Object& value)
{
    return static_cast<std::int32_t>(value.Cast<SQInteger>());
}

// Cell indices: an array gives its integers, an integer n gives 0 .. n - 1, null gives
// nullCount of them. False for anything else.
bool CellIndices(const Sqrat::Object& index, std::int32_t nullCount, std::vector<std::int32_t>& out)
{
    if (index.IsNull())
        for (std::int32_t i = 0; i < nullCount; ++i)
            out.push_back(i);
    else if (index.GetType() == OT_ARRAY)
        return ReadIntegers(index, out);
    else if (index.GetType() == OT_INTEGER)
        for (std::int32_t i = 0, n = IntegerOf(index); i < n; ++i)
            out.push_back(i);
    else
        return false;
    return true;
}

// Durations for count key frames: an array of at least count, or one integer for all.
bool Durations(const Sqrat::Object& frame, std::size_t count, std::vector<std::int32_t>& out)
{
    if (frame.GetType() == OT_INTEGER) {
        out.assign(count, IntegerOf(frame));
        return true;
    }
    if (frame.GetType() != OT_ARRAY || !ReadIntegers(frame, out) || out.size() < count)
        return false;
    out.resize(count);
    return true;
}

bool LoadPropertyPalette(const Animation2DProperty& property, GX4::Palette& palette)
{
    return !property.paletteName.empty() && LoadSetPalette(property.paletteName.c_str(), palette);
}

bool IsDirectory(const std::string& path)
{
    if (GX4::PackageFileSystem* packages = GX4::GetPackageFileSystem()) {
        GX4::PackageFileSystem::NameIterator first, last;
        return packages->FindDirectory(path, first, last);
    }
    return Host::IdentifyFolder(path).has_value();
}

bool HasTexture(const GX4::TextureHandle& texture)
{
    return texture.resource && texture.resource->Get();
}

void LevelZeroSize(const GX4::TextureHandle& texture, std::int32_t& width, std::int32_t& height)
{
    D3DSURFACE_DESC desc{};
    width = height = 0;
    if (HasTexture(texture) && texture.resource->Get()->GetLevelDesc(0, &desc) == D3D_OK) {
        width = static_cast<std::int32_t>(desc.Width);
        height = static_cast<std::int32_t>(desc.Height);
    }
}

// One key frame of a take built from a property: a single sprite layer.
SpriteLayerData* AppendCellKeyFrame(AnimationSetData& data, Actor2DTakeData& take, std::int32_t duration)
{
    Actor2DKeyFrameData& keyFrame = take.keyFrames.emplace_back();
    SpriteLayerData* layer = SpriteLayerData::Make();
    data.AddLayer(layer);
    keyFrame.layers.assign(1, layer);
    keyFrame.layerCount = 1;
    take.frameTotal += duration * 100;
    keyFrame.endTime = take.frameTotal;
    return layer;
}

void GiveSource(SpriteLayerData& layer, const Animation2DProperty& property, std::int32_t x)
{
    SpriteSourceData* source = SpriteSourceData::Make();
    source->x = x;
    source->y = property.top;
    source->width = property.width;
    source->height = property.height;
    source->pivotX = property.offsetX;
    source->pivotY = property.offsetY;
    layer.source = source;
}

// The key frames' cell indices and durations; false when the property gives none usable.
bool KeyFrameTimes(const Animation2DProperty& property, std::int32_t nullCount, std::vector<std::int32_t>& indices,
                   std::vector<std::int32_t>& durations)
{
    return CellIndices(property.index, nullCount, indices) && !indices.empty() &&
           Durations(property.frame, indices.size(), durations);
}

// Appends a take of one key frame per index, stores it under the property's id, and lets
// place fill each key frame's sprite layer from its index.
template <class Place>
void AppendPropertyTake(AnimationSetData& data, const Animation2DProperty& property,
                        const std::vector<std::int32_t>& indices, const std::vector<std::int32_t>& durations,
                        Place place)
{
    Actor2DTakeData& take = data.AppendTake();
    take.loop = property.isLoop;
    for (std::size_t i = 0; i < indices.size(); ++i)
        place(*AppendCellKeyFrame(data, take, durations[i]), indices[i]);
    data.StoreTake(property.id, &take);
}

}  // namespace

AnimationSet2D::AnimationSet2D(HSQUIRRELVM v)
{
    AttachSystem(v);
}

AnimationSet2D::~AnimationSet2D()
{
    Clear();
}

bool AnimationSet2D::Create(const Animation2DProperty& property)
{
    if (property.frame.GetType() != OT_INTEGER && property.frame.GetType() != OT_ARRAY)
        return false;
    // The names a script gave the property are taken whole or not at all.
    if (!IsWholeName(property.textureName) || !IsWholeName(property.paletteName))
        return false;
    if (IsDirectory(property.textureName))
        return CreateFromDirectory(property);
    if (property.width <= 0 || property.height <= 0)
        return false;
    const AnimationResources resources = AnimationResources::Of(system.get());
    if (!resources.graphics)
        return false;
    GX4::Palette palette;
    const bool hasPalette = LoadPropertyPalette(property, palette);
    std::uint32_t imageWidth = 0;
    const GX4::TextureHandle texture = resources.graphics->LoadTexture(
        property.textureName.c_str(), hasPalette ? &palette : nullptr, nullptr, nullptr, &imageWidth, nullptr);
    if (!HasTexture(texture))
        return false;

    std::vector<std::int32_t> indices, durations;
    const auto cells = static_cast<std::int32_t>(imageWidth / static_cast<std::uint32_t>(property.width));
    if (!KeyFrameTimes(property, cells, indices, durations))
        return false;
    AppendPropertyTake(data_, property, indices, durations, [&](SpriteLayerData& layer, std::int32_t index) {
        const std::int32_t x = property.left + property.width * index;
        // The pivot is the negated offset: the cell's top-left corner lies at the offset.
        layer.sprite.CreateI(texture, x, property.top, property.width, property.height, -property.offsetX,
                             -property.offsetY);
        if (property.enableSource)
            GiveSource(layer, property, x);
    });
    return true;
}

bool AnimationSet2D::CreateFromDirectory(const Animation2DProperty& property)
{
    std::optional<std::string> pattern;
    if (property.regex.GetType() == OT_STRING)
        pattern = property.regex.Cast<std::string>();
    const AnimationResources resources = AnimationResources::Of(system.get());
    if (!resources.graphics)
        return false;
    GX4::Palette palette;
    const bool hasPalette = LoadPropertyPalette(property, palette);

    std::vector<GX4::TextureHandle> textures;
    try {
        GX4::FileFinder finder;
        for (bool found = GX4::FileFinder::FindFirst(GX4::GetPackageFileSystem(), finder, property.textureName.c_str(),
                                                     pattern ? pattern->c_str() : nullptr);
             found; found = GX4::FileFinder::FindNext(finder)) {
            GX4::TextureHandle texture = resources.graphics->LoadTexture(
                finder.current.c_str(), hasPalette ? &palette : nullptr, nullptr, nullptr, nullptr, nullptr);
            if (HasTexture(texture))
                textures.push_back(std::move(texture));
        }
    } catch (const std::regex_error&) {
        // A pattern that does not compile (or is too long or deep to try) finds nothing.
        return false;
    }
    if (textures.empty())
        return false;

    std::vector<std::int32_t> indices, durations;
    const auto textureCount = static_cast<std::int32_t>(textures.size());
    if (property.index.GetType() == OT_INTEGER && IntegerOf(property.index) > textureCount)
        return false;
    if (!KeyFrameTimes(property, textureCount, indices, durations))
        return false;
    AppendPropertyTake(data_, property, indices, durations, [&](SpriteLayerData& layer, std::int32_t index) {
        // An index past the pictures leaves the key frame without a texture.
        if (index >= 0 && index < textureCount) {
            const GX4::TextureHandle& texture = textures[static_cast<std::size_t>(index)];
            std::int32_t width = property.width;
            std::int32_t height = property.height;
            if (width == 0 || height == 0)
                LevelZeroSize(texture, width, height);
            layer.sprite.CreateI(texture, property.left, property.top, width, height, -property.offsetX,
                                 -property.offsetY);
        }
        if (property.enableSource)
            GiveSource(layer, property, property.left);
    });
    return true;
}

bool AnimationSet2D::Load(const std::string& path, const std::optional<std::string>& palette)
{
    return LoadFile(path, palette ? palette->c_str() : nullptr);
}

bool AnimationSet2D::LoadFile(const std::string& path, const char* palettePath)
{
    // An empty palette name, like the property's default, gives no palette.
    if (palettePath != nullptr && *palettePath == '\0')
        palettePath = nullptr;
    return LoadAnimationFile(data_, path, palettePath, AnimationResources::Of(system.get()));
}

void AnimationSet2D::LoadBackground(const std::string& path, const std::optional<std::string>& palette,
                                    const Sqrat::Object& callback)
{
    // The task's reference keeps the set alive until it has run, even when scripts drop it.
    std::shared_ptr<AnimationSet2D> self = shared_from_this();
    system->PostTaskWithCallback(
        [self, path, palette] { return self->LoadFile(path, palette ? palette->c_str() : nullptr); },
        callback);
}

void AnimationSet2D::Clear()
{
    data_.Clear();
}

}  // namespace Orrery
