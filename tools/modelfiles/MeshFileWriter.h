#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct MeshSubsetSpec {
    std::uint32_t startIndex = 0;
    std::uint32_t minVertexIndex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleCount = 0;
    std::vector<std::uint32_t> values;  // the first is the material index
};

// Arrays of one set; an empty array is stored with its flag 0.
struct MeshSetSpec {
    std::vector<float> arrayA;     // 3 floats a vertex
    std::vector<float> texcoords;  // 2 floats a vertex
    std::vector<float> arrayC;     // 3 floats a vertex
};

struct MeshBoneSpec {
    std::string name;
    std::array<float, 16> offset{};
};

struct MeshSkinSpec {
    std::uint32_t weightCount = 0;
    std::vector<std::uint8_t> blendData;  // 16 bytes a weight
    std::vector<MeshBoneSpec> bones;
};

struct MeshGeometrySpec {
    std::uint8_t kind = 1;
    std::array<float, 9> vectors{};  // three vectors; the last is the centre
    std::uint32_t value = 0;
    std::vector<std::uint32_t> indices;  // 16-bit on file up to 65535 indices, else 32-bit
    std::vector<float> positions;        // 3 floats a vertex
    std::uint32_t skippedCount = 0;      // 12-byte entries after the positions
    std::optional<std::uint32_t> storedSkippedCount;  // a count to store instead of skippedCount
    std::vector<std::string> materials;  // stored without extension
    std::vector<MeshSubsetSpec> subsets;
    std::vector<MeshSetSpec> sets;
    std::optional<MeshSkinSpec> skin;
    std::uint32_t trailingValue = 0;
};

struct MeshNodeSpec {
    std::uint32_t kind = 0;  // 2 marks a geometry record; set automatically when geometry is given
    std::string name;
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t value = 0;
    std::optional<MeshGeometrySpec> geometry;
    std::vector<MeshNodeSpec> children;
};

struct MeshFileSpec {
    std::uint32_t version = 17;
    MeshNodeSpec root;
};

// A mesh file: version, the skipped header, the root and its depth-first child lists.
std::vector<std::uint8_t> WriteMeshFile(const MeshFileSpec& recipe);

std::array<float, 16> TranslationMatrix(float x, float y, float z);

// A node record of kind 1 (no geometry) with its children.
MeshNodeSpec PlainNode(const std::string& name, std::vector<MeshNodeSpec> children = {});

}  // namespace Fixture
