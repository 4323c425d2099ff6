#pragma once

#include "host/d3d9/D3DXMath.h"
#include "core/files/ByteCursor.h"
#include "platform/model/DeviceBuffers.h"
#include "platform/model/ID3D9InputAssemblerBuffer.h"
#include "platform/model/Skin.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GX4 {

class IGraphics;

// One draw call of a geometry: a range of the index buffer and the vertices it uses, and up to
// four further values of which the first names the subset's material in its node.
struct MeshSubset {
    static constexpr std::uint32_t kMaxValues = 4;

    std::uint32_t startIndex = 0;
    std::uint32_t minVertexIndex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t valueCount = 0;
    std::array<std::uint32_t, kMaxValues> values{};

    std::uint32_t MaterialIndex() const { return values[0]; }
};

// The geometry of a mesh node, as read from the file and kept on the CPU side: indices,
// positions, the per-set arrays, subsets, material names and an optional skin. Every array is
// checked against the file and every subset against the arrays. CreateBuffers then makes the
// device buffers from these arrays: the index buffer from indexData (16-bit indices when
// indexBits is 16, else 32-bit), then vertex buffer 0 from the positions, followed by the
// buffers of array A, of the texture coordinates and of array C, one per set that has it.
class MeshVertex : public ID3D9InputAssemblerBuffer {
public:
    static constexpr std::uint32_t kMaxSixteenBitIndexCount = 65535;
    static constexpr std::uint32_t kPositionStride = 12;
    static constexpr std::uint32_t kStrideA = 12;
    static constexpr std::uint32_t kSkinStride = 16;
    // Array C holds 12 bytes a vertex, but is bound with this stride; nothing draws with it.
    static constexpr std::uint32_t kStrideC = 4;
    static constexpr std::uint32_t kTexcoordStride = 8;

    // The index buffer of geometry whose buffers are not made yet.
    static const IndexBufferRef& GetSharedIndexBuffer() { return SharedEmptyIndexBuffer(); }

    void SetIndexBuffer() override;
    void SetPositionStream(std::uint32_t stream, std::uint32_t index) override;
    void SetStreamA(std::uint32_t stream, std::uint32_t index) override;
    void SetSkinStream(std::uint32_t stream, std::uint32_t ignored) override;
    void SetStreamC(std::uint32_t stream, std::uint32_t index) override;
    void SetTexcoordStream(std::uint32_t stream, std::uint32_t index) override;
    ~MeshVertex() override = default;

    // The device buffers of the arrays read, made through the graphics object, which the
    // geometry keeps for drawing. False when a buffer cannot be made.
    bool CreateBuffers(IGraphics& owner);
    // True when every stream a draw reads covers the vertices: positions and the first
    // texture coordinates, and for skinned drawing the blend data.
    bool CanDraw(bool skinned) const;

    // One geometry record; ReadBuffers and ReadSubsets read its parts.
    bool Read(ByteCursor& in, std::uint32_t version);
    bool ReadBuffers(ByteCursor& in, std::uint32_t version);
    bool ReadSubsets(ByteCursor& in, std::uint32_t version);

    std::uint32_t Index(std::uint32_t i) const;

    std::uint8_t kind = 0;
    std::array<D3DXVECTOR3, 3> vectors{};  // the third is the centre the player sorts by
    std::uint32_t value = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t indexBits = 16;
    std::vector<std::uint8_t> indexData;  // little-endian, indexBits / 8 bytes an index
    std::uint32_t vertexCount = 0;
    std::vector<D3DXVECTOR3> positions;
    std::vector<std::vector<D3DXVECTOR3>> arraysA;
    std::vector<std::vector<D3DXVECTOR2>> texcoords;
    std::vector<std::vector<D3DXVECTOR3>> arraysC;
    std::vector<MeshSubset> subsets;
    std::uint32_t skinFlag = 0;
    std::unique_ptr<Skin> skin;
    std::uint32_t trailingValue = 0;
    std::vector<std::string> materialNames;  // the stored names with ".mat" appended

    IGraphics* graphics = nullptr;
    IndexBufferRef indexBuffer = GetSharedIndexBuffer();
    // Positions first, then the buffers of array A, the texture coordinates and array C.
    std::vector<VertexBufferRef> vertexBuffers;
    std::uint32_t firstBufferA = 0;
    std::uint32_t firstTexcoordBuffer = 0;
    std::uint32_t firstBufferC = 0;

private:
    // Buffer index of the array that starts at first and has count buffers; null outside it.
    const VertexBufferRef* Buffer(std::uint32_t first, std::size_t count, std::uint32_t index) const;
    void BindStream(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride) const;
};

}  // namespace GX4
