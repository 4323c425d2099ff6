/*
 * Serializes a TakeFileSpec: WriteTakeFile writes the clip count, each clip name with its value,
 * the clip lengths, then the root's name and flag, and WriteChildren walks the tree depth-first.
 * Each animated child carries translation, rotation and scale curves for every clip; the root gets
 * only its flag, never its clips. VectorCurve and RotationCurve build curves.
 */
#include "tools/modelfiles/TakeFileWriter.h"

#include "tools/bytewriter/ByteWriter.h"

namespace Fixture {

namespace {

void WriteCurve(ByteWriter& out, const TakeCurveSpec& curve, std::size_t components)
{
    const auto count = static_cast<std::uint32_t>(curve.frames.size());
    out.U32(count);
    for (const auto frame : curve.frames)
        out.U32(frame);
    // The second count is the frame count plus secondCountDelta, e.g. 4 frames with delta -1
    // stores 3, while all the values are still written.
    out.U32(count + static_cast<std::uint32_t>(curve.secondCountDelta));
    for (const auto& value : curve.values)
        out.Floats(value.data(), components);
}

void WriteNode(ByteWriter& out, const TakeNodeSpec& node)
{
    out.String(node.name).U8(node.animated ? 1 : 0);
    if (node.animated) {
        for (const auto& clip : node.clips) {
            WriteCurve(out, clip.translation, 3);
            WriteCurve(out, clip.rotation, 4);
            WriteCurve(out, clip.scale, 3);
        }
    }
}

void WriteChildren(ByteWriter& out, const TakeNodeSpec& node)
{
    out.U32(static_cast<std::uint32_t>(node.children.size()));
    for (const auto& child : node.children) {
        WriteNode(out, child);
        WriteChildren(out, child);
    }
}

}  // namespace

std::vector<std::uint8_t> WriteTakeFile(const TakeFileSpec& recipe)
{
    ByteWriter out;
    out.U32(static_cast<std::uint32_t>(recipe.clipNames.size()));
    for (const auto& [name, value] : recipe.clipNames)
        out.String(name).U32(value);
    for (const auto length : recipe.clipLengths)
        out.U32(length);
    out.String(recipe.root.name).U8(recipe.root.animated ? 1 : 0);
    WriteChildren(out, recipe.root);
    return out.Bytes();
}

TakeCurveSpec VectorCurve(std::vector<std::uint32_t> frames, std::vector<std::array<float, 3>> values)
{
    TakeCurveSpec curve;
    curve.frames = std::move(frames);
    for (const auto& v : values)
        curve.values.push_back({v[0], v[1], v[2], 0.0f});
    return curve;
}

TakeCurveSpec RotationCurve(std::vector<std::uint32_t> frames, std::vector<std::array<float, 4>> values)
{
    TakeCurveSpec curve;
    curve.frames = std::move(frames);
    curve.values = std::move(values);
    return curve;
}

}  // namespace Fixture
