/*
 * Builds mesh files in memory through fixture writers and reads them with GX4::_Mesh, either from
 * a byte cursor through Read or from disk through Load, which also opens the named material files.
 * The tests cover node order and parent links, geometry fields, the choice of index width, skin
 * records and accepted versions. They also check the rejection of inconsistent geometry and of
 * every truncated prefix, and that Load refuses what Save writes. Quad and Tree give the base
 * recipe, which most tests change through the child path root, A, B.
 */
#include "platform/model/Mesh.h"

#include "tools/bytewriter/ByteWriter.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/modelfiles/MaterialFileWriter.h"
#include "tools/modelfiles/MeshFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Fixture::MeshFileSpec;
using Fixture::MeshGeometrySpec;
using Fixture::MeshNodeSpec;

// A quad: four vertices, two triangles, one subset using material 0.
MeshGeometrySpec Quad(std::vector<std::string> materials = {"skin"})
{
    MeshGeometrySpec geometry;
    // Nine floats make three 3-float vectors; vectors[2].x is the 0.5 checked later.
    geometry.vectors = {0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 0};
    geometry.indices = {0, 1, 2, 2, 1, 3};
    // Twelve floats make four positions, the fourth being (1, 1, 0).
    geometry.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    geometry.skippedCount = 2;
    geometry.materials = std::move(materials);
    // Two triangles use all six indices over the four vertices, and the subset's values list is
    // {0, 9}.
    geometry.subsets = {{0, 0, 4, 2, {0, 9}}};
    // One texcoord set of eight floats, two per vertex; a set of any other length is refused in
    // BadGeometryFails.
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    return geometry;
}

MeshNodeSpec Node(const std::string& name, std::vector<MeshNodeSpec> children = {})
{
    return Fixture::PlainNode(name, std::move(children));
}

// root -> A -> B, root -> C; B carries the quad.
MeshFileSpec Tree()
{
    MeshFileSpec recipe;
    recipe.root.name = "root";
    auto b = Node("B");
    b.geometry = Quad();
    b.transform = Fixture::TranslationMatrix(1, 2, 3);
    b.value = 42;
    recipe.root.children = {Node("A", {b}), Node("C")};
    return recipe;
}

// Reads the whole byte vector through a ByteCursor, so no file and no material is opened.
bool Read(const std::vector<std::uint8_t>& file, GX4::_Mesh& mesh)
{
    GX4::ByteCursor in(file.data(), file.size());
    return mesh.Read(in);
}

TEST(Mesh, TreeOrderAndGeometry)
{
    GX4::_Mesh mesh;
    ASSERT_TRUE(Read(Fixture::WriteMeshFile(Tree()), mesh));
    // Nodes are numbered depth-first, parent before children: root 0, A 1, B 2, C 3; the root has
    // no parent, written as -1.
    ASSERT_EQ(mesh.nodeCount, 4u);
    const char* names[] = {"root", "A", "B", "C"};
    const int parents[] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mesh.nodes[i]->index, i);
        EXPECT_EQ(mesh.nodes[i]->name, names[i]);
        EXPECT_EQ(mesh.nodes[i]->parent == nullptr ? -1 : mesh.nodes[i]->parent->index, parents[i]);
    }
    const auto& b = *mesh.nodes[2];
    EXPECT_EQ(b.value, 42u);
    // The translation sits in row 3 under the row-vector convention, so m[3][2] is its z of 3.
    EXPECT_EQ(b.localTransform.m[3][2], 3.0f);
    ASSERT_TRUE(b.geometry);
    EXPECT_FALSE(mesh.nodes[1]->geometry);
    EXPECT_TRUE(mesh.nodes[1]->materials.empty());
    const auto& quad = *b.geometry;
    EXPECT_EQ(quad.indexCount, 6u);
    // Six indices fit in 16 bits.
    EXPECT_EQ(quad.indexBits, 16u);
    EXPECT_EQ(quad.Index(5), 3u);
    EXPECT_EQ(quad.vertexCount, 4u);
    EXPECT_EQ(quad.positions[3].y, 1.0f);
    EXPECT_EQ(quad.vectors[2].x, 0.5f);
    // The reader appends ".mat" to each material name, and B gets one material slot per name even
    // without Load.
    EXPECT_EQ(quad.materialNames, (std::vector<std::string>{"skin.mat"}));
    EXPECT_EQ(b.materials.size(), 1u);
    ASSERT_EQ(quad.subsets.size(), 1u);
    EXPECT_EQ(quad.subsets[0].triangleCount, 2u);
    EXPECT_EQ(quad.subsets[0].MaterialIndex(), 0u);
    EXPECT_EQ(quad.subsets[0].values[1], 9u);
    EXPECT_TRUE(quad.arraysA.empty());
    ASSERT_EQ(quad.texcoords.size(), 1u);
    EXPECT_EQ(quad.texcoords[0][3].x, 1.0f);
    EXPECT_FALSE(quad.skin);
}

TEST(Mesh, IndexWidthFollowsTheCount)
{
    // 65535 indices stay 16-bit and 65536 switch to 32-bit; count / 3 triangles (21845 in both
    // cases) keep the subset within the indices.
    for (const std::uint32_t count : {65535u, 65536u}) {
        auto recipe = Tree();
        auto& geometry = *recipe.root.children[0].children[0].geometry;
        geometry.indices.assign(count, 1);
        geometry.subsets = {{0, 0, 4, count / 3, {0}}};
        const auto file = Fixture::WriteMeshFile(recipe);
        GX4::_Mesh mesh;
        ASSERT_TRUE(Read(file, mesh)) << count;
        const auto& quad = *mesh.nodes[2]->geometry;
        EXPECT_EQ(quad.indexBits, count <= 65535 ? 16u : 32u);
        // Index storage is count x bytes per index, for example 65536 x 4 = 262144 bytes.
        EXPECT_EQ(quad.indexData.size(), count * (quad.indexBits / 8));
        EXPECT_EQ(quad.Index(count - 1), 1u);
    }
}

TEST(Mesh, SkinRecord)
{
    auto recipe = Tree();
    auto& geometry = *recipe.root.children[0].children[0].geometry;
    Fixture::MeshSkinSpec skin;
    skin.weightCount = 4;
    // Sixty-four bytes are four vertices of 16 bytes each: three float weights, then four bone
    // index bytes.
    skin.blendData.assign(64, 0);
    skin.blendData[12] = 1;  // vertex 0: bone index byte 0
    skin.bones = {{"arm", Fixture::TranslationMatrix(5, 0, 0)}, {"hand", Fixture::TranslationMatrix(0, 5, 0)}};
    geometry.skin = skin;
    GX4::_Mesh mesh;
    ASSERT_TRUE(Read(Fixture::WriteMeshFile(recipe), mesh));
    const auto& read = *mesh.nodes[2]->geometry->skin;
    EXPECT_EQ(read.weightCount, 4u);
    EXPECT_EQ(read.blendData.size(), 64u);
    EXPECT_EQ(read.blendData[12], 1);
    EXPECT_EQ(read.boneCount, 2u);
    EXPECT_EQ(read.boneNames[1], "hand");
    EXPECT_EQ(read.boneMatrices[1].m[3][1], 5.0f);
}

TEST(Mesh, VersionsAndEmptyMesh)
{
    // Each of these three versions must be refused.
    for (const std::uint32_t version : {16u, 18u, 0u}) {
        auto recipe = Tree();
        recipe.version = version;
        GX4::_Mesh mesh;
        EXPECT_FALSE(Read(Fixture::WriteMeshFile(recipe), mesh)) << version;
    }
    GX4::_Mesh empty;
    // A file of just the four tag bytes reads as a mesh with no nodes.
    EXPECT_TRUE(Read({'G', 'X', 'M', 'S'}, empty));
    EXPECT_EQ(empty.nodeCount, 0u);
    EXPECT_TRUE(empty.nodes.empty());
}

// Blend data of the quad's four vertices (three weights, four bone index bytes each) naming
// bone 0 of one bone "arm", but for the byte at offset `at`.
Fixture::MeshSkinSpec OneBoneSkin(std::size_t at, std::uint8_t value)
{
    Fixture::MeshSkinSpec skin;
    skin.weightCount = 4;
    skin.blendData.assign(64, 0);
    // Offset 12 is vertex 0's first bone index and 63 = 3 x 16 + 15 is the last vertex's fourth,
    // so a value of 1 at 63 is already one past the single bone.
    skin.blendData[at] = value;
    skin.bones = {{"arm", Fixture::TranslationMatrix(5, 0, 0)}};
    return skin;
}

TEST(Mesh, BadGeometryFails)
{
    // Applies one change to B's quad in a fresh Tree recipe and returns the written bytes.
    auto withQuad = [](auto change) {
        auto recipe = Tree();
        change(*recipe.root.children[0].children[0].geometry);
        return Fixture::WriteMeshFile(recipe);
    };
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"subset past the indices", withQuad([](MeshGeometrySpec& g) { g.subsets[0].triangleCount = 3; })},
        {"subset past the vertices", withQuad([](MeshGeometrySpec& g) { g.subsets[0].minVertexIndex = 1; })},
        {"index past the vertices", withQuad([](MeshGeometrySpec& g) { g.indices[4] = 4; })},
        {"five subset values", withQuad([](MeshGeometrySpec& g) { g.subsets[0].values = {0, 1, 2, 3, 4}; })},
        {"texcoords of a wrong size", withQuad([](MeshGeometrySpec& g) { g.sets[0].texcoords.resize(6); })},
        {"huge skipped count", withQuad([](MeshGeometrySpec& g) { g.storedSkippedCount = 0x20000000; })},
        {"blend data past the end", withQuad([](MeshGeometrySpec& g) {
             g.skin = Fixture::MeshSkinSpec{};
             // A weight count of 1000 claims far more blend data than the file holds.
             g.skin->weightCount = 1000;
         })},
        {"bone index 200 in a skin of one bone", withQuad([](MeshGeometrySpec& g) { g.skin = OneBoneSkin(12, 200); })},
        {"last vertex's fourth bone index one past", withQuad([](MeshGeometrySpec& g) { g.skin = OneBoneSkin(63, 1); })},
    };
    // Each bad file must fail and also leave nodeCount at 0, so no partial tree survives a refused
    // read.
    for (const auto& [name, file] : cases) {
        GX4::_Mesh mesh;
        EXPECT_FALSE(Read(file, mesh)) << name;
        EXPECT_EQ(mesh.nodeCount, 0u) << name;
    }
}

TEST(Mesh, EveryTruncationFails)
{
    auto recipe = Tree();
    Fixture::MeshSkinSpec skin;
    skin.weightCount = 4;
    skin.blendData.assign(64, 0);
    skin.bones = {{"arm", Fixture::TranslationMatrix(5, 0, 0)}};
    recipe.root.children[0].children[0].geometry->skin = skin;
    const auto file = Fixture::WriteMeshFile(recipe);
    // The complete file must read, so every failure in the loop below comes from the cut alone.
    ASSERT_TRUE([&] {
        GX4::_Mesh mesh;
        return Read(file, mesh);
    }());
    // Every prefix from empty up to one byte short must fail, the skin record included.
    for (std::size_t size = 0; size < file.size(); ++size) {
        GX4::_Mesh mesh;
        GX4::ByteCursor in(file.data(), size);
        EXPECT_FALSE(mesh.Read(in)) << size;
    }
}

class MeshFile : public ::testing::Test {
protected:
    Fixture::ScratchFolder folder_{VIREO_BINARY_DIR "/test-output/mesh"};
};

TEST_F(MeshFile, LoadReadsTheMaterials)
{
    const std::string materialBase = folder_.Path("skin");
    Fixture::MaterialFileSpec material;
    material.names[1] = "skin_diffuse";
    ASSERT_TRUE(Fixture::WriteFile(materialBase + ".mat", Fixture::WriteMaterialFile(material)));
    auto recipe = Tree();
    // The first material has a .mat file written beside it and the second has none; the load still
    // succeeds and leaves the second material's names empty.
    recipe.root.children[0].children[0].geometry = Quad({materialBase, folder_.Path("absent")});
    const auto path = folder_.Path("tree.mesh");
    ASSERT_TRUE(Fixture::WriteFile(path, Fixture::WriteMeshFile(recipe)));
    auto mesh = GX4::_Mesh::Create();
    ASSERT_TRUE(mesh->Load(nullptr, path.c_str()));
    const auto& node = *mesh->nodes[2];
    ASSERT_EQ(node.materials.size(), 2u);
    EXPECT_EQ(node.materials[0].names[1], "skin_diffuse");
    EXPECT_TRUE(node.materials[1].names[1].empty());
    EXPECT_FALSE(mesh->Load(nullptr, folder_.Path("missing.mesh").c_str()));
}

TEST_F(MeshFile, SaveWritesWhatLoadRefuses)
{
    const auto path = folder_.Path("saved.mesh");
    auto mesh = GX4::_Mesh::Create();
    EXPECT_EQ(mesh->Save(path.c_str()), 0);
    // An empty mesh saves as eight bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 8u);
    EXPECT_FALSE(mesh->Load(nullptr, path.c_str()));
}

}  // namespace
