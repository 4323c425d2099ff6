/*
 * Loads a mesh file into a tree of nodes and gives the nodes' geometry device buffers and
 * materials. Load reads the whole file, then Read checks the version, skips the header, reads the
 * root record inline and hands each further record to ReadNodeTree. ReadNodeTree calls back with a
 * parent's index and gets the new node's index in return. CreateBuffers and LoadMaterials run only
 * after the whole tree has been read, and a failure in reading or in making buffers empties the
 * node list.
 */
#include "platform/model/Mesh.h"

#include "core/files/FileWriter.h"
#include "core/files/PackageFileSystem.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/image/MemberBytes.h"
#include "platform/model/ModelWriter.h"
#include "platform/model/NodeTree.h"

#include <cstring>

namespace GX4 {

namespace {

constexpr char kEmptyMeshMagic[4] = {'G', 'X', 'M', 'S'};
// Kind, skipped bytes and the skipped string's length of a node record, the name's length,
// the transform, the value and the skipped word.
constexpr std::size_t kMinimumNodeBytes = 4 + 11 + 4 + 4 + 64 + 4 + 4;

// The header after the version: 4 and 1 bytes, a string, 4 x 4 and 1 bytes, 4 x 4 and 1 bytes,
// a string.
bool SkipHeader(ByteCursor& in)
{
    in.Skip(4 + 1);
    in.SkipString();
    in.Skip(16 + 1 + 16 + 1);
    in.SkipString();
    return in.Ok();
}

}  // namespace

std::shared_ptr<_Mesh> _Mesh::Create()
{
    return std::make_shared<_Mesh>();
}

bool _Mesh::Load(const std::shared_ptr<IGraphics>& owner, const char* path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, GetPackageFileSystem(), bytes))
        return false;
    graphics = owner;
    ByteCursor in(bytes.data(), bytes.size());
    if (!Read(in) || !CreateBuffers()) {
        nodes.clear();
        nodeCount = 0;
        return false;
    }
    LoadMaterials();
    return true;
}

bool _Mesh::Read(ByteCursor& in)
{
    nodes.clear();
    nodeCount = 0;
    // A file that opens with "GXMS" is an empty mesh: it is accepted with no nodes, so no buffers
    // are made and no materials are loaded.
    if (in.Size() >= sizeof kEmptyMeshMagic && std::memcmp(in.Data(), kEmptyMeshMagic, sizeof kEmptyMeshMagic) == 0)
        return true;
    in.Seek(0);
    const std::uint32_t version = in.U32();
    if (!in.Ok() || version != kVersion || !SkipHeader(in))
        return false;

    // The root record has no kind, skipped bytes or geometry: only a name, a transform, a value
    // and a skipped word.
    auto root = std::make_unique<MeshNode>();
    in.String(root->name);
    root->localTransform = ReadMatrix(in);
    root->value = in.U32();
    in.Skip(4);
    if (!in.Ok())
        return false;
    nodes.push_back(std::move(root));
    // The tree is read from parent 0, the root, with kMinimumNodeBytes as the size of a record
    // without geometry. The callback returns -1 to stop the read.
    const bool read = ReadNodeTree(in, 0, kMinimumNodeBytes, [&](std::int32_t parentIndex) -> std::int32_t {
        auto node = std::make_unique<MeshNode>();
        if (!node->Read(in, version))
            return -1;
        // A node's index is its position in nodes, and parentIndex is used as such a position, so
        // it must be 0 or a value this callback returned.
        node->index = static_cast<std::int32_t>(nodes.size());
        // The parent pointer stays valid as the vector grows, because only the unique_ptrs move
        // and the nodes themselves do not.
        node->SetParent(nodes[parentIndex].get());
        nodes.push_back(std::move(node));
        return nodes.back()->index;
    });
    if (!read) {
        nodes.clear();
        return false;
    }
    // nodeCount is set only once the whole tree has been read.
    nodeCount = static_cast<std::uint32_t>(nodes.size());
    return true;
}

void _Mesh::LoadMaterials()
{
    for (const auto& node : nodes) {
        if (!node->geometry)
            continue;
        for (std::size_t i = 0; i < node->materials.size(); ++i) {
            // materials was sized from materialNames in MeshNode::Read, so the indices match. A
            // failed load resets the slot so that no partly read material is kept.
            if (!node->materials[i].Load(node->geometry->materialNames[i].c_str()))
                node->materials[i] = Material{};
            else if (graphics)
                node->materials[i].ResolveTextures(*graphics, nullptr);
        }
    }
}

bool _Mesh::CreateBuffers()
{
    // Without a graphics object the mesh still counts as loaded, with no device buffers.
    if (!graphics)
        return true;
    for (const auto& node : nodes) {
        // Reading stops at the first failure; Load then clears every node, including those whose
        // buffers were already made.
        if (node->geometry && !node->geometry->CreateBuffers(*graphics))
            return false;
    }
    return true;
}

int _Mesh::Save(const char* path)
{
    FileWriter writer;
    if (path == nullptr || !writer.Open(path))
        return 0;
    WriteU32(writer, 0);
    WriteU32(writer, 0);
    writer.Close();
    return 0;
}

}  // namespace GX4
