#pragma once

#include "host/d3d9/D3DXMath.h"
#include "core/files/ByteCursor.h"
#include "platform/model/Material.h"
#include "platform/model/MeshVertex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GX4 {

class FileWriter;

// A node of a mesh: name, local transform relative to its parent and, for a geometry record
// (kind 2), the geometry with one material per material name.
class MeshNode {
public:
    static constexpr std::uint32_t kGeometryKind = 2;

    virtual ~MeshNode() = default;

    // One node record; the materials are loaded afterwards by the mesh.
    bool Read(ByteCursor& in, std::uint32_t version);
    // Value, name length, name and transform; no loader reads this form.
    bool Write(FileWriter& writer) const;
    void SetParent(MeshNode* node) { parent = node; }

    std::int32_t index = 0;
    MeshNode* parent = nullptr;
    std::uint32_t value = 0;
    std::string name;
    D3DXMATRIX localTransform;
    std::unique_ptr<MeshVertex> geometry;
    std::vector<Material> materials;
};

}  // namespace GX4
