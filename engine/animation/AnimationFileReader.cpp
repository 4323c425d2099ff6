/*
 * Reads an animation data file into a scratch AnimationSetData and merges it into the caller's set
 * only when every read succeeded. LoadAnimationFile opens the file, checks its version, loads an
 * optional palette and builds a ReadContext. ReadData then reads, in file order, the mask slot
 * table, the texture table, the effect binaries and the takes, and stops as soon as the input has
 * failed. Key frames point into the context's texture vector and the take's effect layers. Aliases
 * are gathered while the takes are read and stored only after every take exists; after the merge
 * the set's mask binders are rebuilt.
 */
#include "engine/animation/AnimationFileReader.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <utility>

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/script/ScriptErrorLog.h"
#include "effect/manager/IFX.h"
#include "engine/animation/AnimationFileInput.h"
#include "engine/animation/AnimationResources.h"
#include "engine/animation/AnimationSetData.h"
#include "engine/animation/MaskBinder.h"
#include "engine/animation/SpriteLayerBuilder.h"
#include "host/text/PathNames.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/image/ImageLoader.h"
#include "platform/graphics/image/PackedImage.h"

namespace Orrery {

namespace {

// Smallest records, for bounding counts by the bytes left.
constexpr std::uint32_t kTextureNameBytes = 128;
// A kind byte plus four more, the four magic bytes being the packed-picture branch's shortest
// entry.
constexpr std::uint32_t kTypedTextureMinBytes = 1 + 4;
constexpr std::uint32_t kEffectNameBytes = 128;
// The shortest record is an alias: the skipped byte, the id of -1, then the alias and its target
// as two 32-bit values.
constexpr std::uint32_t kTakeRecordMinBytes = 1 + 4 + 8;
// A 16-bit binary index followed by a 4 x 4 matrix of 32-bit floats.
constexpr std::uint32_t kEffectLayerBytes = 2 + 64;
// The duration, layer count and skipped byte, then the fixed-size fields of a key frame with no
// layers, no body box and empty box lists.
constexpr std::uint32_t kKeyFrameMinBytes = 2 + 1 + 1 + 48 + 8 + 1 + 1 + 1 + 24;
// Four 32-bit edges and a 16-bit angle.
constexpr std::uint32_t kBoxBytes = 16 + 2;
constexpr std::uint8_t kEffectLayerKind = 2;
constexpr std::uint8_t kTextureByName = 0;
constexpr std::uint8_t kTextureSubRectangle = 4;
constexpr std::uint8_t kPaletteFormat = 16;

// The state that the read steps share. The first four members are references, so a context must
// not outlive the locals of LoadAnimationFile. Sprite layers index textures, effect layer records
// index binaries, and maskTakeIds marks which take ids are used by a mask slot.
struct ReadContext {
    const std::string& path;
    AnimationFileInput& input;
    AnimationSetData& set;
    const AnimationResources& resources;
    std::string directory;
    int version = 0;
    const GX4::Palette* palette = nullptr;
    std::vector<GX4::TextureHandle> textures;
    std::vector<std::shared_ptr<IFXBinary>> binaries;
    std::set<std::int32_t> maskTakeIds;
};

// The path of a name from the file; fails the input when it is too long.
std::string DataPath(ReadContext& context, const std::string& directory, const std::string& name)
{
    std::string path;
    // A name that is too long fails the whole file; an empty path returned with success only
    // refuses that one name.
    if (!ComposeDataPath(directory, name, path))
        context.input.Fail();
    return path;
}

// An empty path (an empty name, or a refused disk name) or missing graphics gives an empty handle,
// and the file still reads on.
GX4::TextureHandle LoadTextureByName(ReadContext& context, const std::string& name)
{
    const std::string path = DataPath(context, context.directory, name);
    if (path.empty() || !context.resources.graphics)
        return {};
    return context.resources.graphics->LoadTexture(path.c_str(), context.palette, nullptr, nullptr, nullptr,
                                                   nullptr);
}

// The stored rectangle widened by two pixels and clipped to the loaded picture. A failed load or
// an empty clip gives an empty handle without failing the file.
GX4::TextureHandle LoadSubRectangle(ReadContext& context, const std::string& name, std::int32_t left,
                                    std::int32_t top, std::int32_t width, std::int32_t height)
{
    const std::string path = DataPath(context, context.directory, name);
    if (path.empty() || !context.resources.graphics)
        return {};
    GX4::Image image;
    std::string refusal;
    // Whether or not a refusal text is reported, the entry stays an empty handle and reading
    // continues.
    if (!GX4::LoadImage(image, path.c_str(), context.palette, GX4::GetPackageFileSystem(), &refusal)) {
        if (!refusal.empty())
            ReportScriptError("loading \"" + path + "\"", refusal);
        return {};
    }
    // Two pixels more than stored (the filter reads past the cell), clipped to the picture.
    const std::int64_t wide = std::min<std::int64_t>(std::int64_t{width} + 2, std::int64_t{image.width} - left);
    const std::int64_t high = std::min<std::int64_t>(std::int64_t{height} + 2, std::int64_t{image.height} - top);
    // The widening and clipping use 64-bit values so that width + 2 cannot overflow. With left 80
    // and width 30 in a 100-wide picture, wide is min(32, 20) = 20; with left 100 it is 0 and no
    // texture is made.
    if (left < 0 || top < 0 || wide <= 0 || high <= 0)
        return {};
    image.left = left;
    image.top = top;
    image.width = static_cast<std::int32_t>(wide);
    image.height = static_cast<std::int32_t>(high);
    return context.resources.graphics->CreateTextureFromImage(image, context.palette, nullptr, nullptr);
}

// Which entry of the file's texture table texture is, counted from 0.
std::string PictureNumber(const ReadContext& context, const GX4::TextureHandle& texture)
{
    // Pointer difference: texture must be an element of context.textures, which holds because
    // ReadTextures walks that vector by reference.
    return std::to_string(&texture - context.textures.data());
}

// Fits bounds count by the bytes left, at the smallest entry size, before the table is sized.
void ReadTextures(ReadContext& context)
{
    AnimationFileInput& input = context.input;
    const std::int16_t count = input.I16();
    // Versions before 12 hold fixed 128-byte names; from 12 on, each entry starts with a kind
    // byte.
    const bool typed = context.version >= kTypedTexturesVersion;
    if (!input.Fits(count, typed ? kTypedTextureMinBytes : kTextureNameBytes))
        return;
    context.textures.resize(static_cast<std::size_t>(count));
    for (GX4::TextureHandle& texture : context.textures) {
        if (!typed) {
            const std::string name = input.FixedName(kTextureNameBytes);
            // A failed name read leaves the handle empty; the failure persists, and ReadData stops
            // after this table.
            if (!input.Failed())
                texture = LoadTextureByName(context, name);
            continue;
        }
        const std::uint8_t kind = input.U8();
        // Kinds 0 and 4 name a picture file; any other kind is read as an embedded packed picture
        // that starts with four magic bytes.
        if (kind == kTextureByName || kind == kTextureSubRectangle) {
            const std::string name = input.LengthPrefixedName();
            if (kind == kTextureByName) {
                if (!input.Failed())
                    texture = LoadTextureByName(context, name);
                continue;
            }
            const std::int32_t left = input.I32();
            const std::int32_t top = input.I32();
            const std::int32_t width = input.I32();
            const std::int32_t height = input.I32();
            if (!input.Failed())
                texture = LoadSubRectangle(context, name, left, top, width, height);
            continue;
        }
        char magic[4];
        for (char& c : magic)
            c = static_cast<char>(input.U8());
        // When the magic does not match, the entry stays empty and the next entry is read from the
        // byte after those four.
        if (input.Failed() || std::memcmp(magic, GX4::kPackedImageMagic, sizeof magic) != 0)
            continue;
        GX4::Image image;
        std::string refusal;
        if (!GX4::ReadPackedImage(input.Reader(), image, &refusal)) {
            // The packed body's length is its own; a body that does not read leaves the rest
            // of the file unplaced.
            ReportScriptError("loading \"" + context.path + "\"", "its packed picture " + PictureNumber(context, texture) +
                                                                       " is refused, so the file is: " + refusal);
            // The reading position after a refused body is unknown, so nothing further can be
            // read.
            input.Fail();
            return;
        }
        // One without pixels, or of indices without a palette, is placed (its length is known)
        // but makes no texture.
        if (const std::string why = GX4::WhyNoTexture(image, context.palette); !why.empty()) {
            ReportScriptError("loading \"" + context.path + "\"", "its packed picture " + PictureNumber(context, texture) +
                                                                       " makes no texture: " + why);
            continue;
        }
        // Without graphics the body has still been consumed, so reading stays in place.
        if (context.resources.graphics)
            texture = context.resources.graphics->CreateTextureFromImage(image, context.palette, nullptr, nullptr);
    }
}

// The table gives 128-byte names of effect binaries, found in an "fxsln" folder beside the data
// file. For "data/a.bin" the folder is "data/fxsln"; for "a.bin" it is "fxsln".
void ReadEffectBinaries(ReadContext& context)
{
    AnimationFileInput& input = context.input;
    const std::int16_t count = input.I16();
    if (!input.Fits(count, kEffectNameBytes))
        return;
    context.binaries.resize(static_cast<std::size_t>(count));
    for (auto& binary : context.binaries) {
        const std::string name = input.FixedName(kEffectNameBytes);
        // Entries not yet reached stay null pointers.
        if (input.Failed())
            return;
        const std::string folder = context.directory.empty() ? std::string("fxsln") : context.directory + "/fxsln";
        const std::string path = DataPath(context, folder, name);
        // LoadBinary may run on the worker: the background load calls it there.
        if (!path.empty() && context.resources.fx)
            binary = context.resources.fx->LoadBinary(path);
    }
}

// Each key frame's end time is the take's running total of durations times 100. Durations 3 then 5
// give end times 300 and 800.
void ReadKeyFrame(ReadContext& context, Actor2DTakeData& take, Actor2DKeyFrameData& keyFrame,
                  const std::vector<FXLayerData*>& effectLayers, bool& sourceFlag)
{
    AnimationFileInput& input = context.input;
    const std::int16_t duration = input.I16();
    take.frameTotal += duration * 100;
    keyFrame.endTime = take.frameTotal;

    const std::int8_t layerCount = input.I8();
    // Each layer has one kind byte, so the count is bounded at one byte per layer.
    if (!input.Fits(layerCount, 1))
        return;
    keyFrame.layerCount = static_cast<std::uint8_t>(layerCount);
    std::vector<std::uint8_t> kinds(static_cast<std::size_t>(layerCount));
    for (std::uint8_t& kind : kinds)
        kind = input.U8();
    // One byte after the kinds is skipped.
    input.Skip(1);
    keyFrame.layers.resize(kinds.size(), nullptr);

    // Effect-kind layers take the take's effect layers in order and read no bytes here; other
    // kinds are read by the builder. More effect-kind entries than the take has effect layers fail
    // the file.
    std::size_t nextEffectLayer = 0;
    SpriteLayerBuilder builder{context.resources, context.set, context.textures};
    for (std::size_t i = 0; i < kinds.size() && !input.Failed(); ++i) {
        if (kinds[i] == kEffectLayerKind) {
            if (nextEffectLayer >= effectLayers.size()) {
                input.Fail();
                return;
            }
            keyFrame.layers[i] = effectLayers[nextEffectLayer++];
            continue;
        }
        keyFrame.layers[i] = builder.Read(input, sourceFlag);
    }
    if (input.Failed())
        return;

    for (std::int16_t& value : keyFrame.values)
        value = input.I16();
    keyFrame.flags[0] = input.I32();
    keyFrame.flags[1] = input.I32();
    // A nonzero flag byte is followed by a body box of four 32-bit edges; otherwise the body box
    // is left as it was.
    if (input.U8() != 0) {
        const std::int32_t left = input.I32();
        const std::int32_t top = input.I32();
        const std::int32_t right = input.I32();
        const std::int32_t bottom = input.I32();
        keyFrame.bodyBox.assign(1, MakeKeyFrameBox(left, top, right, bottom));
    }
    // The second list comes first in the file.
    ReadKeyFrameBoxes(keyFrame.secondBoxes, input);
    ReadKeyFrameBoxes(keyFrame.firstBoxes, input);
    for (int point = 0; point < Actor2DKeyFrameData::kPointCount; ++point) {
        // Stored as 32 bits, kept as the low 16.
        keyFrame.pointX[point] = static_cast<std::int16_t>(input.I32());
        keyFrame.pointY[point] = static_cast<std::int16_t>(input.I32());
    }
}

// Each record starts with a skipped byte and an id. An id of -1 is an alias pair. An id of -2 is a
// continuation, linked after the previous take. Any other id is stored under that id. Every record
// except an alias then holds two 16-bit values, a loop byte, the effect layers and the key frames.
void ReadTakes(ReadContext& context, std::vector<std::pair<std::int32_t, std::int32_t>>& aliases)
{
    AnimationFileInput& input = context.input;
    const std::int32_t count = input.I32();
    if (!input.Fits(count, kTakeRecordMinBytes))
        return;
    Actor2DTakeData* last = nullptr;
    for (std::int32_t record = 0; record < count && !input.Failed(); ++record) {
        input.Skip(1);
        const std::int32_t id = input.I32();
        if (id == -1) {
            const std::int32_t alias = input.I32();
            const std::int32_t target = input.I32();
            aliases.emplace_back(alias, target);
            continue;
        }
        Actor2DTakeData& take = context.set.AppendTake();
        bool sourceFlag = false;
        if (id == -2) {
            // A continuation without a take before it stays unreachable.
            if (last) {
                // last is the latest non-alias take, so a take followed by two continuations forms
                // a chain A, B, C linked both ways. Alias records do not reset last.
                last->next = &take;
                take.previous = last;
            }
        } else {
            context.set.StoreTake(id, &take);
            // Takes named by a used mask slot read their sprite layers with the flag set;
            // continuations always start with it clear.
            sourceFlag = context.maskTakeIds.count(id) != 0;
        }
        last = &take;

        take.takeValues[0] = input.I16();
        take.takeValues[1] = input.I16();
        take.loop = input.U8() != 0;
        const std::int8_t effectCount = input.I8();
        if (!input.Fits(effectCount, kEffectLayerBytes))
            return;
        std::vector<FXLayerData*> effectLayers;
        for (std::int8_t i = 0; i < effectCount; ++i) {
            const std::int16_t index = input.I16();
            D3DXMATRIX transform;
            for (auto& row : transform.m)
                for (float& element : row)
                    element = input.F32();
            if (input.Failed())
                return;
            // The index is checked only after the matrix has been read; an index out of range
            // fails the file.
            if (index < 0 || static_cast<std::size_t>(index) >= context.binaries.size()) {
                input.Fail();
                return;
            }
            FXLayerData* layer = FXLayerData::Make();
            // The layer is handed to the set as soon as it is made, before it is filled.
            context.set.AddLayer(layer);
            layer->binary = context.binaries[static_cast<std::size_t>(index)];
            layer->transform = transform;
            // The layer's position within this take's effect list.
            layer->index = static_cast<std::uint8_t>(i);
            effectLayers.push_back(layer);
        }

        const std::int32_t keyFrameCount = input.I32();
        if (!input.Fits(keyFrameCount, kKeyFrameMinBytes))
            return;
        take.keyFrames.resize(static_cast<std::size_t>(keyFrameCount));
        for (Actor2DKeyFrameData& keyFrame : take.keyFrames) {
            ReadKeyFrame(context, take, keyFrame, effectLayers, sourceFlag);
            if (input.Failed())
                return;
        }
    }
}

// The slot table is a count byte, then per slot a used byte and a 32-bit take id, five bytes in
// all.
void ReadData(ReadContext& context)
{
    AnimationFileInput& input = context.input;
    const std::uint8_t slotCount = input.U8();
    if (!input.Fits(slotCount, 5))
        return;
    context.set.maskTable.assign(slotCount, -1);
    if (slotCount > 0)
        context.set.BinderOfSlot(slotCount - 1u);
    for (std::uint8_t slot = 0; slot < slotCount; ++slot) {
        const bool used = input.U8() != 0;
        const std::int32_t id = input.I32();
        // Unused slots hold -1 whatever id is stored.
        context.set.maskTable[slot] = used ? id : -1;
        if (used)
            context.maskTakeIds.insert(id);
    }
    if (input.Failed())
        return;
    ReadTextures(context);
    if (input.Failed())
        return;
    ReadEffectBinaries(context);
    if (input.Failed())
        return;
    std::vector<std::pair<std::int32_t, std::int32_t>> aliases;
    ReadTakes(context, aliases);
    if (input.Failed())
        return;
    // Aliases resolve after all takes, in file order.
    for (const auto& [alias, target] : aliases)
        if (Actor2DTakeData* take = context.set.FindTake(target))
            context.set.StoreTake(alias, take);
}

// Each binder is assigned through its shared pointer, so the mask layers that share that pointer
// see the new binder.
void RebuildMaskBinders(AnimationSetData& set, const AnimationResources& resources)
{
    for (std::size_t slot = 0; slot < set.maskBinders.size(); ++slot)
        *set.maskBinders[slot] = OwnMaskBinder(set, slot, resources.effect);
}

}  // namespace

// The count is bounded at 18 bytes per box; each angle is turned from degrees into radians, so 90
// becomes pi / 2, about 1.5708.
void ReadKeyFrameBoxes(std::vector<KeyFrameBox>& boxes, AnimationFileInput& input)
{
    const std::int8_t count = input.I8();
    if (!input.Fits(count, kBoxBytes))
        return;
    boxes.resize(static_cast<std::size_t>(count));
    for (KeyFrameBox& box : boxes) {
        const std::int32_t left = input.I32();
        const std::int32_t top = input.I32();
        const std::int32_t right = input.I32();
        const std::int32_t bottom = input.I32();
        const std::int16_t angle = input.I16();
        box = MakeKeyFrameBox(left, top, right, bottom);
        RotateKeyFrameBox(box, static_cast<float>(angle) * std::numbers::pi_v<float> / 180.0f);
    }
}

// "data/anim/a.bin" gives "data/anim"; "a.bin" gives "".
std::string DataDirectory(const std::string& path)
{
    const std::size_t separator = Host::LastSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// "data" with "x.png" gives "data/x.png". The length check comes first, so even an empty name
// fails when the directory alone reaches the limit. An empty name then succeeds with an empty
// path.
bool ComposeDataPath(const std::string& directory, const std::string& name, std::string& path)
{
    path.clear();
    std::string composed = directory.empty() ? name : directory + "/" + name;
    if (composed.size() >= kMaxAnimationPathBytes)
        return false;
    if (name.empty())
        return true;
    if (GX4::GetPackageFileSystem() == nullptr) {
        // On disk a name from the file stays beside the file.
        if (Host::IsAbsoluteName(name) || Host::HasParentComponent(name))
            return true;
    }
    path = std::move(composed);
    return true;
}

bool LoadSetPalette(const char* path, GX4::Palette& palette)
{
    std::string refusal;
    // On failure the palette is left as the loader left it, and its format is not set.
    if (!GX4::LoadPalette(path, GX4::GetPackageFileSystem(), palette, &refusal)) {
        ReportScriptError("loading the palette \"" + std::string(path) + "\"",
                          refusal + " (the pictures keep their own colours)");
        return false;
    }
    palette.format = kPaletteFormat;
    return true;
}

// A version byte below kFirstAnimationFileVersion, or a failed read of that byte, refuses the file
// before any palette load.
bool LoadAnimationFile(AnimationSetData& set, const std::string& path, const char* palettePath,
                       const AnimationResources& resources)
{
    GX4::PackageFileReader reader;
    if (!reader.OpenFromPackage(path.c_str(), GX4::GetPackageFileSystem()))
        return false;
    AnimationFileInput input(reader);
    const std::int8_t version = input.I8();
    if (input.Failed() || version < kFirstAnimationFileVersion)
        return false;

    // Reading into a scratch set leaves set untouched when any later step fails.
    AnimationSetData scratch;
    // Mask layers point at the set's binder entries, which the merge keeps.
    scratch.maskBinders = set.maskBinders;
    GX4::Palette palette;
    // A null palette path, or a palette that does not load, means pictures are loaded without a
    // palette; the file is still read.
    const bool hasPalette = palettePath && LoadSetPalette(palettePath, palette);
    ReadContext context{path, input, scratch, resources, DataDirectory(path), version,
                        hasPalette ? &palette : nullptr, {}, {}, {}};
    ReadData(context);
    if (input.Failed())
        return false;
    set.MergeFrom(scratch);
    // The binders are rebuilt only after the merge, so they see the merged takes.
    RebuildMaskBinders(set, resources);
    return true;
}

}  // namespace Orrery
