/*
 * Serializes a MeshFileSpec: WriteMeshFile writes the version, a fixed header and the root record,
 * then WriteChildren writes each child list depth-first, every child's record followed at once by
 * its own child list. A child holding geometry is marked kind 2 and carries WriteGeometry's record
 * before its name. The version adds one or two words per child. TranslationMatrix and PlainNode
 * build spec values for callers.
 */
#include "tools/modelfiles/MeshFileWriter.h"

#include "tools/bytewriter/ByteWriter.h"

namespace Fixture {

namespace {

void WriteGeometry(ByteWriter& out, const MeshGeometrySpec& geometry)
{
    out.U8(geometry.kind).Floats(geometry.vectors.data(), geometry.vectors.size()).U32(geometry.value);
    const auto indexCount = static_cast<std::uint32_t>(geometry.indices.size());
    out.U32(indexCount);
    for (const auto index : geometry.indices) {
        // The width is chosen by the total count, not by each index: with up to 65535 indices
        // every one is written as 16 bits, with more every one takes 32.
        if (indexCount <= 65535)
            out.U16(static_cast<std::uint16_t>(index));
        else
            out.U32(index);
    }
    // The vertex count is the float count divided by 3, e.g. 9 floats give 3 vertices.
    const auto vertexCount = static_cast<std::uint32_t>(geometry.positions.size() / 3);
    out.U32(vertexCount).Floats(geometry.positions.data(), geometry.positions.size());
    // The stored count may differ, but the zero block always holds skippedCount 12-byte entries:
    // skippedCount 2 with storedSkippedCount 5 writes 5, then 24 zero bytes.
    out.U32(geometry.storedSkippedCount.value_or(geometry.skippedCount)).Zeros(12 * static_cast<std::size_t>(geometry.skippedCount));
    out.U32(static_cast<std::uint32_t>(geometry.materials.size()));
    for (const auto& name : geometry.materials)
        out.String(name);
    out.U32(static_cast<std::uint32_t>(geometry.subsets.size()));
    for (const auto& subset : geometry.subsets) {
        out.U32(subset.startIndex).U32(subset.minVertexIndex).U32(subset.vertexCount).U32(subset.triangleCount);
        out.U32(static_cast<std::uint32_t>(subset.values.size()));
        for (const auto v : subset.values)
            out.U32(v);
    }
    out.U32(static_cast<std::uint32_t>(geometry.sets.size()));
    for (const auto& set : geometry.sets) {
        // Each of the three arrays gets a flag, 1 when it holds floats and 0 when empty, followed
        // by its floats (none when empty).
        for (const auto* array : {&set.arrayA, &set.texcoords, &set.arrayC}) {
            out.U32(array->empty() ? 0 : 1);
            out.Floats(array->data(), array->size());
        }
    }
    out.U32(geometry.skin ? 1 : 0);
    if (geometry.skin) {
        out.U32(geometry.skin->weightCount).Bytes(geometry.skin->blendData.data(), geometry.skin->blendData.size());
        out.U32(static_cast<std::uint32_t>(geometry.skin->bones.size()));
        for (const auto& bone : geometry.skin->bones)
            out.String(bone.name).Floats(bone.offset.data(), bone.offset.size());
    }
    out.U32(geometry.trailingValue);
}

void WriteChildren(ByteWriter& out, const MeshNodeSpec& node, std::uint32_t version)
{
    out.U32(static_cast<std::uint32_t>(node.children.size()));
    for (const auto& child : node.children) {
        // Kind becomes 2 whenever geometry is present, whatever child.kind says; every record then
        // has 11 zero bytes and a fixed string.
        out.U32(child.geometry ? 2 : child.kind).Zeros(11).String("skipped");
        if (child.geometry)
            WriteGeometry(out, *child.geometry);
        out.String(child.name).Floats(child.transform.data(), child.transform.size());
        if (version >= 12)
            out.U32(child.value);
        if (version >= 14)
            out.U32(0xCCCCCCCCu);
        // Recursing right after the record writes the tree in depth-first pre-order.
        WriteChildren(out, child, version);
    }
}

}  // namespace

std::vector<std::uint8_t> WriteMeshFile(const MeshFileSpec& recipe)
{
    ByteWriter out;
    out.U32(recipe.version).U32(0).U8(0).String("header");
    out.Zeros(16).U8(0).Zeros(16).U8(0).String("more");
    out.String(recipe.root.name).Floats(recipe.root.transform.data(), recipe.root.transform.size());
    out.U32(recipe.root.value).U32(0xDDDDDDDDu);
    WriteChildren(out, recipe.root, recipe.version);
    return out.Bytes();
}

std::array<float, 16> TranslationMatrix(float x, float y, float z)
{
    // The translation sits in the 13th to 15th floats, the fourth row when listed row by row.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

MeshNodeSpec PlainNode(const std::string& name, std::vector<MeshNodeSpec> children)
{
    MeshNodeSpec node;
    node.name = name;
    node.kind = 1;
    node.children = std::move(children);
    return node;
}

}  // namespace Fixture
