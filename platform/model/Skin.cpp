/*
 * Reads and writes a skin record: a blend-data block sized by a count, then a bone count and each
 * bone's name and 64-byte matrix. Read checks each count against the bytes left before resizing
 * anything, and at the end checks that the bone indices of the vertices a draw reaches stay inside
 * the bone list. Write mirrors that layout, but writes the vertex count it is given as the blend
 * count.
 */
#include "platform/model/Skin.h"

#include "core/files/FileWriter.h"
#include "platform/model/ModelWriter.h"

#include <algorithm>

namespace GX4 {

namespace {

constexpr std::size_t kMatrixBytes = 64;

}  // namespace

D3DXMATRIX ReadMatrix(ByteCursor& in)
{
    D3DXMATRIX matrix;
    for (auto& row : matrix.m) {
        for (auto& value : row)
            value = in.F32();
    }
    return matrix;
}

bool Skin::ReadWeights(ByteCursor& in, std::uint32_t, std::uint32_t)
{
    weightCount = in.U32();
    if (!in.Ok() || !in.Has(weightCount, kBlendBytesPerVertex))
        return false;
    // The count was bounded by the remaining bytes just before, so this size cannot exceed what
    // the data holds.
    blendData.resize(static_cast<std::size_t>(weightCount) * kBlendBytesPerVertex);
    return in.Bytes(blendData.data(), blendData.size());
}

bool Skin::Read(ByteCursor& in, std::uint32_t version, std::uint32_t vertexCount)
{
    if (!ReadWeights(in, version, vertexCount))
        return false;
    boneCount = in.U32();
    // Each bone brings at least a name length and its matrix.
    if (!in.Ok() || !in.Has(boneCount, 4 + kMatrixBytes))
        return false;
    boneNames.resize(boneCount);
    boneMatrices.resize(boneCount);
    for (std::uint32_t i = 0; i < boneCount; ++i) {
        in.String(boneNames[i]);
        boneMatrices[i] = ReadMatrix(in);
    }
    return in.Ok() && BoneIndicesFit(vertexCount);
}

bool Skin::BoneIndicesFit(std::uint32_t vertexCount) const
{
    // Only the vertices a draw reaches read the palette.
    const std::uint32_t reached = std::min(weightCount, vertexCount);
    for (std::uint32_t vertex = 0; vertex < reached; ++vertex) {
        const std::uint8_t* indices = blendData.data() + vertex * kBlendBytesPerVertex + kBoneIndexOffset;
        for (std::size_t k = 0; k < kBonesPerVertex; ++k) {
            if (indices[k] >= boneCount)
                return false;
        }
    }
    return true;
}

bool Skin::WriteWeights(FileWriter& writer, std::uint32_t count) const
{
    bool ok = WriteU32(writer, count);
    const std::size_t bytes = static_cast<std::size_t>(count) * kBlendBytesPerVertex;
    // The blend bytes are written only when the stored data holds all of them; the count itself is
    // written either way.
    if (count != 0 && bytes <= blendData.size())
        ok = writer.Write(blendData.data(), static_cast<std::uint32_t>(bytes)) && ok;
    return ok;
}

bool Skin::Write(FileWriter& writer, std::uint32_t vertexCount) const
{
    bool ok = WriteWeights(writer, vertexCount);
    ok = WriteU32(writer, boneCount) && ok;
    // Stops at the shortest of the bone count and the two arrays.
    for (std::uint32_t i = 0; i < boneCount && i < boneNames.size() && i < boneMatrices.size(); ++i) {
        ok = WriteString(writer, boneNames[i]) && ok;
        ok = WriteFloats(writer, &boneMatrices[i].m[0][0], 16) && ok;
    }
    return ok;
}

}  // namespace GX4
