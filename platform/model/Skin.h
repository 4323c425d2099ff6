#pragma once

#include "host/d3d9/D3DXMath.h"
#include "core/files/ByteCursor.h"
#include "platform/model/DeviceBuffers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GX4 {

class FileWriter;

// Bone names with their offset matrices and per-vertex blend data: three float weights then
// four bone index bytes, 16 bytes a vertex (input layout 3, stream 2).
class Skin {
public:
    static constexpr std::size_t kBlendBytesPerVertex = 16;
    static constexpr std::size_t kBoneIndexOffset = 12;  // after the three weights
    static constexpr std::size_t kBonesPerVertex = 4;

    virtual ~Skin() = default;

    // Blend data, then the bones. False as well when a vertex the draws reach names a bone the
    // skin lacks: the draw would read the bone palette past its end.
    bool Read(ByteCursor& in, std::uint32_t version, std::uint32_t vertexCount);
    // The blend data of a skin record: a count and count x 16 bytes.
    bool ReadWeights(ByteCursor& in, std::uint32_t version, std::uint32_t vertexCount);
    bool Write(FileWriter& writer, std::uint32_t vertexCount) const;
    bool WriteWeights(FileWriter& writer, std::uint32_t count) const;

    std::uint32_t weightCount = 0;
    std::vector<std::uint8_t> blendData;
    std::uint32_t boneCount = 0;
    std::vector<D3DXMATRIX> boneMatrices;  // offset matrices
    std::vector<std::string> boneNames;
    // Every bone index of the first vertexCount vertices names one of the bones.
    bool BoneIndicesFit(std::uint32_t vertexCount) const;

    // The blend data on the device once the geometry's buffers are made.
    VertexBufferRef blendBuffer = SharedEmptyVertexBuffer();
};

// A matrix on file: 16 floats row by row.
D3DXMATRIX ReadMatrix(ByteCursor& in);

}  // namespace GX4
