/*
 * Reads one node record of a mesh file: the kind word, skipped bytes and a string, the geometry
 * when the kind is 2, then the name, the transform and the fields each version adds. Write emits
 * only the value, the name and the transform.
 */
#include "platform/model/MeshNode.h"

#include "core/files/FileWriter.h"
#include "platform/model/ModelWriter.h"

namespace GX4 {

namespace {

// Skipped bytes of a node record after its kind: 1, 4, 1, 4 and 1.
constexpr std::size_t kSkippedRecordBytes = 11;
// Records carry the value word from version 12 and a skipped trailing word from version 14.
constexpr std::uint32_t kValueVersion = 12;
constexpr std::uint32_t kTrailingWordVersion = 14;

}  // namespace

bool MeshNode::Read(ByteCursor& in, std::uint32_t version)
{
    const std::uint32_t kind = in.U32();
    in.Skip(kSkippedRecordBytes);
    in.SkipString();
    if (!in.Ok())
        return false;
    if (kind == kGeometryKind) {
        geometry = std::make_unique<MeshVertex>();
        if (!geometry->Read(in, version))
            return false;
        // One default material per material name, in the same order; the mesh loads them
        // afterwards.
        materials.resize(geometry->materialNames.size());
    }
    in.String(name);
    localTransform = ReadMatrix(in);
    if (version >= kValueVersion)
        value = in.U32();
    if (version >= kTrailingWordVersion)
        in.Skip(4);
    return in.Ok();
}

bool MeshNode::Write(FileWriter& writer) const
{
    bool ok = WriteU32(writer, value);
    ok = WriteString(writer, name) && ok;
    return WriteFloats(writer, &localTransform.m[0][0], 16) && ok;
}

}  // namespace GX4
