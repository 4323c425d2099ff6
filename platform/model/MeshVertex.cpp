/*
 * Reads the geometry of one mesh node and turns it into device buffers that are bound for drawing.
 * Read takes the record in a fixed order: kind and vectors, the index and position arrays, a
 * skipped block, the material names, the subsets, the per-set vertex arrays and an optional skin.
 * Every count is checked against the bytes left before anything is sized from it, and every index
 * and subset range is checked against the vertex and index counts. CreateBuffers must follow a
 * successful Read: it puts the positions, then the A, texcoord and C arrays, into one
 * vertexBuffers list and records where each group starts, which the stream setters use to find and
 * bind a set's buffer.
 */
#include "platform/model/MeshVertex.h"

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

namespace GX4 {

namespace {

constexpr char kMaterialExtension[] = ".mat";

void ReadVector(ByteCursor& in, D3DXVECTOR3& v)
{
    v.x = in.F32();
    v.y = in.F32();
    v.z = in.F32();
}

// One per-set array of count elements, when its flag is set.
template <class Element>
bool ReadSetArray(ByteCursor& in, std::uint32_t count, std::vector<std::vector<Element>>& arrays)
{
    // A flag of 0 means this set has no array of this kind and nothing is appended, so an arrays
    // list can be shorter than the set count.
    const std::uint32_t flag = in.U32();
    if (!in.Ok())
        return false;
    if (flag == 0)
        return true;
    // count times the element size must remain before the vector is sized, so a huge claimed count
    // fails instead of allocating.
    if (!in.Has(count, sizeof(Element)))
        return false;
    std::vector<Element> elements(count);
    for (auto& element : elements) {
        // Components are read as consecutive floats starting at x, so Element must consist only of
        // floats laid out from x.
        float* components = &element.x;
        for (std::size_t c = 0; c < sizeof(Element) / sizeof(float); ++c)
            components[c] = in.F32();
    }
    arrays.push_back(std::move(elements));
    return in.Ok();
}

}  // namespace

std::uint32_t MeshVertex::Index(std::uint32_t i) const
{
    // indexData holds 2 or 4 bytes per index according to indexBits, so index i starts at byte 2i
    // or 4i; i must be below indexCount.
    return indexBits == 16 ? LoadU16(indexData.data() + 2 * i) : LoadU32(indexData.data() + 4 * i);
}

bool MeshVertex::ReadBuffers(ByteCursor& in, std::uint32_t)
{
    indexCount = in.U32();
    // The index width is not stored in the file; it follows from the count, with wider indices
    // above kMaxSixteenBitIndexCount.
    indexBits = indexCount <= kMaxSixteenBitIndexCount ? 16 : 32;
    if (!in.Ok() || !in.Has(indexCount, indexBits / 8))
        return false;
    // The count is widened to size_t before the multiply, so the byte size is not computed in 32
    // bits.
    indexData.resize(static_cast<std::size_t>(indexCount) * (indexBits / 8));
    in.Bytes(indexData.data(), indexData.size());
    vertexCount = in.U32();
    if (!in.Ok() || !in.Has(vertexCount, sizeof(D3DXVECTOR3)))
        return false;
    positions.resize(vertexCount);
    for (auto& position : positions)
        ReadVector(in, position);
    return in.Ok();
}

bool MeshVertex::ReadSubsets(ByteCursor& in, std::uint32_t)
{
    const std::uint32_t count = in.U32();
    // Four values and the count of further values at least.
    if (!in.Ok() || !in.Has(count, 20))
        return false;
    subsets.resize(count);
    for (auto& subset : subsets) {
        subset.startIndex = in.U32();
        subset.minVertexIndex = in.U32();
        subset.vertexCount = in.U32();
        subset.triangleCount = in.U32();
        subset.valueCount = in.U32();
        // A value count above kMaxValues is refused before any value is stored.
        if (!in.Ok() || subset.valueCount > MeshSubset::kMaxValues)
            return false;
        for (std::uint32_t i = 0; i < subset.valueCount; ++i)
            subset.values[i] = in.U32();
        // A draw may only reach the indices and vertices the geometry has.
        const std::uint64_t lastIndex = subset.startIndex + 3ull * subset.triangleCount;
        const std::uint64_t lastVertex = static_cast<std::uint64_t>(subset.minVertexIndex) + subset.vertexCount;
        if (lastIndex > indexCount || lastVertex > vertexCount)
            return false;
    }
    return in.Ok();
}

bool MeshVertex::Read(ByteCursor& in, std::uint32_t version)
{
    kind = in.U8();
    for (auto& v : vectors)
        ReadVector(in, v);
    value = in.U32();
    if (!in.Ok() || !ReadBuffers(in, version))
        return false;
    // Indices naming a vertex the geometry lacks would send a draw past the vertex buffer.
    for (std::uint32_t i = 0; i < indexCount; ++i) {
        if (Index(i) >= vertexCount)
            return false;
    }
    const std::uint32_t skippedCount = in.U32();
    // The skipped block has 12 bytes per entry; its size is checked, then passed over as a size_t
    // product.
    if (!in.Ok() || !in.Has(skippedCount, 12) || !in.Skip(static_cast<std::size_t>(skippedCount) * 12))
        return false;
    const std::uint32_t materialCount = in.U32();
    // Each material name takes at least 4 bytes, checked before the names are sized.
    if (!in.Ok() || !in.Has(materialCount, 4))
        return false;
    materialNames.resize(materialCount);
    for (auto& name : materialNames) {
        in.String(name);
        // The suffix turns each name into the material file path that Material::Load opens.
        name += kMaterialExtension;
    }
    if (!in.Ok() || !ReadSubsets(in, version))
        return false;
    const std::uint32_t setCount = in.U32();
    // Three flags a set at least.
    if (!in.Ok() || !in.Has(setCount, 12))
        return false;
    for (std::uint32_t set = 0; set < setCount; ++set) {
        // Each set gives its A, texcoord and C arrays in that order, each sized by vertexCount.
        if (!ReadSetArray(in, vertexCount, arraysA) || !ReadSetArray(in, vertexCount, texcoords) ||
            !ReadSetArray(in, vertexCount, arraysC))
            return false;
    }
    skinFlag = in.U32();
    if (!in.Ok())
        return false;
    if (skinFlag != 0) {
        skin = std::make_unique<Skin>();
        if (!skin->Read(in, version, vertexCount))
            return false;
    }
    trailingValue = in.U32();
    return in.Ok();
}

}  // namespace GX4

namespace GX4 {

namespace {

template <class Element>
bool AppendBuffers(IGraphics& graphics, const std::vector<std::vector<Element>>& arrays,
                   std::vector<VertexBufferRef>& buffers)
{
    for (const auto& elements : arrays) {
        // An empty array gets the shared empty handle, because CreateFilledVertexBuffer refuses
        // zero bytes; every array therefore still takes one slot, keeping slots in set order.
        VertexBufferRef buffer = elements.empty()
                                     ? SharedEmptyVertexBuffer()
                                     : CreateFilledVertexBuffer(graphics, elements.data(), elements.size() * sizeof(Element));
        if (!buffer)
            return false;
        buffers.push_back(std::move(buffer));
    }
    return true;
}

}  // namespace

bool MeshVertex::CreateBuffers(IGraphics& owner)
{
    graphics = &owner;
    vertexBuffers.clear();
    // With no indices, indexBuffer is left as it was.
    if (indexCount != 0) {
        indexBuffer = CreateFilledIndexBuffer(owner, indexData.data(), indexData.size(), indexBits);
        if (!indexBuffer)
            return false;
    }
    VertexBufferRef positionBuffer = SharedEmptyVertexBuffer();
    if (vertexCount != 0) {
        positionBuffer = CreateFilledVertexBuffer(owner, positions.data(), positions.size() * sizeof(D3DXVECTOR3));
        if (!positionBuffer)
            return false;
    }
    // The position buffer always takes slot 0, even when empty.
    vertexBuffers.push_back(std::move(positionBuffer));
    // For example, one A array, two texcoord arrays and no C arrays give positions at 0, A at 1,
    // texcoords at 2 and 3, and firstBufferC 4.
    firstBufferA = static_cast<std::uint32_t>(vertexBuffers.size());
    if (!AppendBuffers(owner, arraysA, vertexBuffers))
        return false;
    firstTexcoordBuffer = static_cast<std::uint32_t>(vertexBuffers.size());
    if (!AppendBuffers(owner, texcoords, vertexBuffers))
        return false;
    firstBufferC = static_cast<std::uint32_t>(vertexBuffers.size());
    if (!AppendBuffers(owner, arraysC, vertexBuffers))
        return false;
    // The blend bytes are uploaded as they are; a skin with no blend data gets no buffer.
    if (skin && !skin->blendData.empty()) {
        skin->blendBuffer = CreateFilledVertexBuffer(owner, skin->blendData.data(), skin->blendData.size());
        if (!skin->blendBuffer)
            return false;
    }
    return true;
}

bool MeshVertex::CanDraw(bool skinned) const
{
    // A draw needs vertices and at least one texcoord set; a skinned draw also needs a weight for
    // every vertex.
    if (vertexCount == 0 || texcoords.empty())
        return false;
    return !skinned || (skin && skin->weightCount >= vertexCount);
}

const VertexBufferRef* MeshVertex::Buffer(std::uint32_t first, std::size_t count, std::uint32_t index) const
{
    // The index is checked against its own group's size first, so an index past the group gives
    // nullptr instead of the next group's buffer.
    if (index >= count || first + index >= vertexBuffers.size())
        return nullptr;
    return &vertexBuffers[first + index];
}

void MeshVertex::BindStream(std::uint32_t stream, const VertexBufferRef* buffer, std::uint32_t stride) const
{
    // Without a graphics object (before CreateBuffers) or a buffer, the bind is skipped and
    // nothing is reported.
    if (graphics == nullptr || buffer == nullptr)
        return;
    auto& context = *graphics->GetContext();
    if (context)
        context->SetVertexBuffer(stream, buffer, stride);
}

void MeshVertex::SetIndexBuffer()
{
    if (graphics == nullptr)
        return;
    auto& context = *graphics->GetContext();
    if (context)
        context->SetIndexBuffer(&indexBuffer);
}

void MeshVertex::SetPositionStream(std::uint32_t stream, std::uint32_t index)
{
    // Here, unlike the other streams, index counts from the start of vertexBuffers, where slot 0
    // holds the positions.
    BindStream(stream, index < vertexBuffers.size() ? &vertexBuffers[index] : nullptr, kPositionStride);
}

void MeshVertex::SetStreamA(std::uint32_t stream, std::uint32_t index)
{
    BindStream(stream, Buffer(firstBufferA, arraysA.size(), index), kStrideA);
}

void MeshVertex::SetSkinStream(std::uint32_t stream, std::uint32_t)
{
    // The skin has one blend buffer, so the index is not used; without a skin nothing is bound.
    BindStream(stream, skin ? &skin->blendBuffer : nullptr, kSkinStride);
}

void MeshVertex::SetStreamC(std::uint32_t stream, std::uint32_t index)
{
    BindStream(stream, Buffer(firstBufferC, arraysC.size(), index), kStrideC);
}

void MeshVertex::SetTexcoordStream(std::uint32_t stream, std::uint32_t index)
{
    BindStream(stream, Buffer(firstTexcoordBuffer, texcoords.size(), index), kTexcoordStride);
}

}  // namespace GX4
