/*
 * Stores an indexed face set inside the descriptor's own record. The record holds the descriptor
 * properties, then a vertex count with three floats per vertex, then an index count with one u32
 * per index. Load reads it back in exactly that order, and a count that CountFits refuses stops it
 * before the container is touched. The path-based Load has nothing to fetch, and ResizeBuffer and
 * Unload only change the two vectors.
 */
#include "zan/core/resource/IFSResourceInfo.h"

#include "zan/core/io/IFileIO.h"
#include "zan/core/serial/Record.h"

#include <algorithm>

namespace Zan {

namespace {

// Counts from a file size nothing up front: entries are appended as their bytes arrive, so a
// count larger than the data stops at the first failed read.
constexpr std::uint32_t kReserveAtMost = 4096;
// Bytes per stored vertex and per stored index, passed to CountFits with each count.
constexpr std::uint32_t kVertexBytes = 12;
constexpr std::uint32_t kIndexBytes = 4;

}  // namespace

void IFSResourceInfo::DeclareProperties(TMemBinder<IFSResourceInfo>& properties)
{
    DeclareDescriptorProperties(properties);
}

IFSResourceInfo::~IFSResourceInfo()
{
    Unload();
}

bool IFSResourceInfo::Save(IFileIO* stream)
{
    if (stream == nullptr)
        return false;
    ResolvePath(nullptr);
    WriteDescriptorProperties(stream, this);
    if (!WriteU32(stream, static_cast<std::uint32_t>(vertices.size())))
        return false;
    for (const Vertex& vertex : vertices) {
        const float xyz[3] = {vertex.x, vertex.y, vertex.z};
        if (!stream->Write(xyz, sizeof xyz))
            return false;
    }
    if (!WriteU32(stream, static_cast<std::uint32_t>(indices.size())))
        return false;
    for (const std::uint32_t index : indices)
        if (!WriteU32(stream, index))
            return false;
    return true;
}

bool IFSResourceInfo::Load(IFileIO* stream, int)
{
    if (stream == nullptr)
        return false;
    if (!ReadDescriptorProperties(stream, this))
        return false;
    ResolvePath(nullptr);
    std::uint32_t vertexCount = 0;
    // A failed count read or a refused count returns before vertices are cleared, so the previous
    // mesh stays as it was.
    if (!ReadU32(stream, vertexCount) || !CountFits(stream, vertexCount, kVertexBytes, "mesh vertex"))
        return false;
    vertices.clear();
    // The cap means a declared count of 4,000,000 reserves only 4096 entries; the vector grows
    // further only as vertices actually arrive.
    vertices.reserve(std::min(vertexCount, kReserveAtMost));
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        float xyz[3] = {};
        if (!stream->Read(xyz, sizeof xyz))
            return false;
        vertices.push_back(Vertex{xyz[0], xyz[1], xyz[2]});
    }
    std::uint32_t indexCount = 0;
    if (!ReadU32(stream, indexCount) || !CountFits(stream, indexCount, kIndexBytes, "mesh index"))
        return false;
    // Indices are cleared only after every vertex arrived, so a failure in the vertex part never
    // empties them.
    indices.clear();
    indices.reserve(std::min(indexCount, kReserveAtMost));
    for (std::uint32_t i = 0; i < indexCount; ++i) {
        std::uint32_t index = 0;
        if (!ReadU32(stream, index))
            return false;
        indices.push_back(index);
    }
    return true;
}

bool IFSResourceInfo::Load(const char*, bool)
{
    return true;
}

bool IFSResourceInfo::Unload()
{
    vertices.clear();
    indices.clear();
    return true;
}

bool IFSResourceInfo::ResizeBuffer(std::uint32_t vertexCount, std::uint32_t indexCount)
{
    vertices.resize(vertexCount);
    indices.resize(indexCount);
    return true;
}

}  // namespace Zan
