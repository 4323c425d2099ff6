#pragma once

#include "core/files/ByteCursor.h"
#include "platform/model/MeshNode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GX4 {

class IGraphics;

// A loaded mesh: a tree of nodes in file order (root first), some with geometry and materials.
// Read-only after loading and shared by the players.
class _Mesh {
public:
    static constexpr std::uint32_t kVersion = 17;

    static std::shared_ptr<_Mesh> Create();
    virtual ~_Mesh() = default;

    // Opens path through the published package file system (loose files without one), reads
    // the tree and loads each geometry node's material files. True for a loaded tree and for a
    // "GXMS" file (an empty mesh); false when the file does not open, the version is not 17,
    // the file is not a whole mesh or a device buffer cannot be made. Without a graphics
    // object the mesh is read but gets no device buffers and no textures.
    virtual bool Load(const std::shared_ptr<IGraphics>& graphics, const char* path);
    // Writes two 32-bit zeros (a version 0 file, which Load refuses). 0 when the file cannot
    // be created.
    virtual int Save(const char* path);

    // The mesh file from its first byte, without loading materials.
    bool Read(ByteCursor& in);
    // Loads the material file named by each material name of each geometry node; a material
    // that does not load stays empty. With a graphics object, the materials that loaded get
    // their textures.
    void LoadMaterials();
    // The device buffers of every geometry node; false when one cannot be made.
    bool CreateBuffers();

    std::shared_ptr<IGraphics> graphics;
    std::vector<std::unique_ptr<MeshNode>> nodes;
    std::uint32_t nodeCount = 0;
};

}  // namespace GX4
