#pragma once

// The test-side writer of effect models (.fxm). It keeps its own field offsets, written from
// the format description, so that tests of the runtime's reader do not check the reader against
// itself. Layout: the 72-byte header, the command list, the data area (per mesh: indices,
// vertices, then for tag 7 the area prefix sums and the further table), the string area
// (UTF-16LE, zero-terminated), the curve area, the animation records, the skinning palette and
// last the node array. Tests that need a hostile file patch the written bytes at the offsets
// the result reports.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Fixture::Fxm {

inline constexpr std::uint32_t kHeaderBytes = 72;
inline constexpr std::uint32_t kMaterialBytes = 72;
inline constexpr std::uint32_t kMeshBytes[2] = {40, 48};  // tags 6 and 7
inline constexpr std::uint32_t kNodeBytes = 464;
inline constexpr std::uint32_t kCurveHeadBytes = 16;
inline constexpr std::uint32_t kKeyBytes = 96;
inline constexpr std::uint32_t kAnimationBytes = 320;
inline constexpr std::uint32_t kPaletteWords = 564;

// Mesh flag bits.
inline constexpr std::int32_t kVertexColours = 1 << 2;
inline constexpr std::int32_t kTextured = 1 << 3;

struct Material {
    std::array<float, 4> diffuse{1, 1, 1, 1};
    std::array<float, 3> specular{0, 0, 0};
    std::array<float, 4> emission{0, 0, 0, 0};
    float power = 0.0f;
};

// A mesh of tag 6 (drawn from memory) or 7 (device buffers). Vertices are raw bytes, count x
// stride; each starts with its position and normal. Index count = vertex count = indices.size().
struct Mesh {
    std::int32_t tag = 7;
    std::int32_t flags = 0;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint8_t> vertices;
    std::int32_t stride = 24;
    std::u16string texture;  // written when not empty
    float totalArea = 0.0f;
    std::vector<float> areaPrefix;  // tag 7: one per triangle
    std::vector<float> further;  // tag 7: the further surface table
};

// One command of the list; raw commands (tags 2-5, unknown words) are written as given.
struct Command {
    enum Kind { kMaterial, kMesh, kRaw } kind = kRaw;
    std::size_t index = 0;  // into materials or meshes
    std::vector<std::int32_t> words;  // raw: the words, tag first
};

struct Key {
    std::int32_t kind = 1;  // 0 step, 1 linear, 2 Bezier, 3 Hermite
    float time = 0.0f;
    float inTime = 0.0f, inValue = 0.0f;
    float outTime = 0.0f, outValue = 0.0f;
    std::array<float, 16> value{};  // one float for a scalar curve, sixteen (column-major) for a matrix
};

struct Curve {
    std::vector<Key> keys;
};

struct Node {
    std::int32_t kind = 0;
    std::int32_t firstChild = 0;
    std::int32_t childCount = 0;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 3> rotation{0, 0, 0};  // degrees
    std::array<float, 3> scale{1, 1, 1};
    std::array<float, 16> local{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string name;
};

// Curves by index into File::curves, -1 for none: 0-2 translation, 3-5 rotation, 6-8 scale,
// 9 the matrix curve.
struct Animation {
    std::array<std::int32_t, 16> curves;
    std::string target;
    Animation() { curves.fill(-1); }
};

struct Palette {
    std::int32_t modelNode = 0;
    std::int32_t boneCount = 0;
    std::array<float, 16> bindShape{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<std::array<float, 16>> inverseBind;  // up to 32, the rest identity
    std::vector<std::int32_t> boneNodes;  // up to 32
};

struct File {
    std::vector<Command> commands;  // the end tag is added unless endList is false
    bool endList = true;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Curve> curves;
    std::vector<Animation> animations;
    std::vector<Node> nodes;
    bool skinned = false;
    Palette palette;
    std::uint8_t flags = 0;

    // Convenience: each adds its command in order.
    File& AddMaterial(const Material& material);
    File& AddMesh(const Mesh& mesh);
    File& AddRaw(std::vector<std::int32_t> words);
};

struct Written {
    std::vector<std::uint8_t> bytes;
    std::uint32_t commandList = 0;
    std::vector<std::uint32_t> commandOffsets;  // file offset of each command
    std::uint32_t dataArea = 0;
    std::uint32_t stringArea = 0;
    std::uint32_t curveArea = 0;
    std::vector<std::uint32_t> curveOffsets;  // from the curve area's start
    std::uint32_t animations = 0;
    std::uint32_t palette = 0;
    std::uint32_t nodes = 0;

    void PutI32(std::uint32_t offset, std::int32_t value);
    void PutF32(std::uint32_t offset, float value);
};

Written Write(const File& file);

// Vertex helpers: position, normal, then optionally a D3DCOLOR and texture coordinates.
void AppendVertex(std::vector<std::uint8_t>& out, const std::array<float, 3>& position,
                  const std::array<float, 3>& normal);
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendF32(std::vector<std::uint8_t>& out, float value);

// A flat grid of 2 x cells x cells triangles in the x-y plane (z = 0), as a tag-7 mesh with
// stride 24 and its area tables.
Mesh Grid(int cells, float size);

}  // namespace Fixture::Fxm
