/*
 * Serialises an animation File into bytes in a fixed order: version, mask slots, texture table,
 * effect binary names, then takes, each take followed by its key frames, sprites, boxes and
 * points. Counts are narrowed to their field width by static_cast, so 256 mask slots write a count
 * byte of 0 while all 256 slots still follow. CellTake builds a take in memory for this writer to
 * serialise.
 */
#include "tools/animfile/AnimationFileWriter.h"

#include "tools/bytewriter/ByteWriter.h"

namespace Fixture::Animation {

namespace {

// Pads short names with zeros to the field: "a.png" in 128 writes 5 bytes and 123 zeros. A
// 200-byte name writes its first 128 bytes.
void FixedName(ByteWriter& out, const std::string& name, std::size_t field)
{
    // Names that fill the field are written without a terminator (malformed files).
    const std::size_t n = name.size() < field ? name.size() : field;
    out.Text(name.substr(0, n)).Zeros(field - n);
}

void WriteBox(ByteWriter& out, const Box& box)
{
    // No angle here; only box lists add one after each box.
    out.I32(box.left).I32(box.top).I32(box.right).I32(box.bottom);
}

void WriteBoxList(ByteWriter& out, const std::vector<Box>& boxes)
{
    // One count byte, then each box followed by its angle as 16 bits.
    out.U8(static_cast<std::uint8_t>(boxes.size()));
    for (const Box& box : boxes) {
        WriteBox(out, box);
        out.U16(static_cast<std::uint16_t>(box.angle));
    }
}

void WriteSprite(ByteWriter& out, const SpriteLayer& s)
{
    out.I32(s.texture);
    for (std::int16_t v : {s.x, s.y, s.width, s.height, s.offsetX, s.offsetY})
        out.U16(static_cast<std::uint16_t>(v));
    out.U8(s.mode);
    // Only mode 2 adds blend, colour, scale and rotation; the type byte closes every sprite.
    if (s.mode == 2) {
        out.U16(static_cast<std::uint16_t>(s.blendCode)).U32(s.color);
        for (std::int16_t v : {s.scaleX, s.scaleY, s.rotationX, s.rotationY, s.rotationZ})
            out.U16(static_cast<std::uint16_t>(v));
    }
    out.U8(s.type);
}

void WriteKeyFrame(ByteWriter& out, const KeyFrame& k)
{
    out.U16(static_cast<std::uint16_t>(k.duration));
    // The override lets the count byte disagree with the kinds actually written.
    out.U8(static_cast<std::uint8_t>(k.layerCountOverride >= 0 ? k.layerCountOverride : static_cast<int>(k.kinds.size())));
    for (std::uint8_t kind : k.kinds)
        out.U8(kind);
    // A zero byte separates the kinds from the sprite records.
    out.U8(0);
    // All sprites follow the kinds, whatever the kinds say.
    for (const SpriteLayer& sprite : k.sprites)
        WriteSprite(out, sprite);
    for (std::int16_t v : k.values)
        out.U16(static_cast<std::uint16_t>(v));
    out.I32(k.flags[0]).I32(k.flags[1]);
    out.U8(k.hasBody ? 1 : 0);
    if (k.hasBody)
        WriteBox(out, k.body);
    WriteBoxList(out, k.secondBoxes);
    WriteBoxList(out, k.firstBoxes);
    // Points are written as x, y pairs for each of the three indices.
    for (int i = 0; i < 3; ++i)
        out.I32(k.pointX[static_cast<std::size_t>(i)]).I32(k.pointY[static_cast<std::size_t>(i)]);
}

void WriteTake(ByteWriter& out, const Take& t)
{
    out.U8(0).I32(t.id);
    // An alias record is a zero byte, -1, alias and target, with nothing after.
    if (t.id == -1) {
        out.I32(t.aliasId).I32(t.targetId);
        return;
    }
    out.U16(static_cast<std::uint16_t>(t.takeValues[0])).U16(static_cast<std::uint16_t>(t.takeValues[1]));
    out.U8(t.loop ? 1 : 0);
    out.U8(static_cast<std::uint8_t>(t.effectLayers.size()));
    for (const EffectLayer& e : t.effectLayers)
        out.U16(static_cast<std::uint16_t>(e.binary)).Floats(e.transform.data(), e.transform.size());
    out.I32(static_cast<std::int32_t>(t.keyFrames.size()));
    for (const KeyFrame& k : t.keyFrames)
        WriteKeyFrame(out, k);
}

}  // namespace

std::vector<std::uint8_t> WriteAnimationFile(const File& file)
{
    ByteWriter out;
    out.U8(static_cast<std::uint8_t>(file.version));
    out.U8(static_cast<std::uint8_t>(file.maskSlots.size()));
    for (const MaskSlot& slot : file.maskSlots)
        out.U8(slot.used).I32(slot.takeId);
    out.U16(static_cast<std::uint16_t>(file.textures.size()));
    for (const Texture& texture : file.textures) {
        // Before version 12 a texture is only its fixed 128-byte name, whatever its kind.
        if (file.version < 12) {
            FixedName(out, texture.name, 128);
            continue;
        }
        out.U8(texture.kind);
        if (texture.kind == 0 || texture.kind == 4) {
            out.String(texture.name);
            if (texture.kind == 4)
                out.I32(texture.left).I32(texture.top).I32(texture.width).I32(texture.height);
            continue;
        }
        // Magic and body are written with no length, so the body's extent is left to the reader.
        out.Bytes(texture.magic.data(), texture.magic.size());
        out.Bytes(texture.rawBody.data(), texture.rawBody.size());
    }
    out.U16(static_cast<std::uint16_t>(file.effectBinaries.size()));
    for (const std::string& name : file.effectBinaries)
        FixedName(out, name, 128);
    out.I32(static_cast<std::int32_t>(file.takes.size()));
    for (const Take& take : file.takes)
        WriteTake(out, take);
    return out.Bytes();
}

Take CellTake(std::int32_t id, std::int32_t texture, const std::vector<std::int16_t>& durations, std::int16_t cellWidth,
              std::int16_t cellHeight)
{
    Take take;
    take.id = id;
    for (std::size_t i = 0; i < durations.size(); ++i) {
        KeyFrame& k = take.keyFrames.emplace_back();
        k.duration = durations[i];
        k.kinds = {0};
        SpriteLayer& s = k.sprites.emplace_back();
        s.texture = texture;
        // Frame i shows the cell at x = i * cellWidth, y 0: with width 32, frame 2 is at x 64.
        s.x = static_cast<std::int16_t>(cellWidth * static_cast<int>(i));
        s.width = cellWidth;
        s.height = cellHeight;
        s.mode = 1;  // placed at the offset, unscaled
    }
    return take;
}

}  // namespace Fixture::Animation
