/*
 * Tests the mesh player, which builds nodes from a loaded mesh and keeps those with geometry as
 * vertex nodes. It chains node matrices under its own transform and issues one indexed draw per
 * subset. Meshes are written by the mesh file writer and loaded through the graphics fixture,
 * whose recording context lets tests count draws and stream bindings. Further tests cover skinned
 * geometry with and without a take player, material replacement by name, name and depth sorting,
 * index buffer width, texture extension order, and graphics-level loading of missing or refused
 * files.
 */
#include "platform/model/player/MeshPlayer.h"

#include "ModelFixture.h"
#include "host/d3d9/D3D9.h"
#include "platform/model/Mesh.h"
#include "platform/model/TakePlayer.h"
#include "platform/model/player/SkinMeshNode.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/gxbm/PackedImageWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"
#include "tests/platform/graphics/image/ImageFixtures.h"
#include "platform/model/Take.h"

namespace ModelTesting {
namespace {

using Fixture::MeshFileSpec;
using Fixture::MeshNodeSpec;

// Builds a node with only a name and children, and no geometry.
MeshNodeSpec Node(const std::string& name, std::vector<MeshNodeSpec> children = {})
{
    return Fixture::PlainNode(name, std::move(children));
}

class MeshPlayerTest : public ModelFixture {};

// root -> A -> B, root -> C(geometry of two subsets with different materials).
TEST_F(MeshPlayerTest, OnlyGeometryDrawsOncePerSubset)
{
    // Two materials with separate textures, so the two subsets must end up with distinct material
    // objects.
    const std::string red = WriteTexturedMaterial("red", 0xFF0000FFu);
    const std::string blue = WriteTexturedMaterial("blue", 0xFFFF0000u);
    MeshFileSpec recipe;
    recipe.root.name = "root";
    auto c = Node("C");
    c.geometry = QuadGeometry(-1, 1, 1, -1, {red, blue});
    // Two subsets of one triangle each, starting at index 0 and index 3, using material 0 and
    // material 1.
    c.geometry->subsets = {{0, 0, 4, 1, {0}}, {3, 0, 4, 1, {1}}};
    recipe.root.children = {Node("A", {Node("B")}), c};
    auto mesh = LoadMesh("two-subsets.mesh", recipe);
    ASSERT_TRUE(mesh);

    GX4::MeshPlayer player;
    player.Build(mesh, nullptr);
    ASSERT_EQ(player.NodeCount(), 4u);
    // Only C has geometry, so it is the sole vertex node, at index 3 in depth-first order.
    ASSERT_EQ(player.VertexNodes().size(), 1u);
    EXPECT_EQ(player.VertexNodes()[0]->index, 3);
    player.UpdateMatrices();
    player.Render();
    // One draw is issued per subset, with start index and counts taken from the subset entries.
    ASSERT_EQ(context_->draws.size(), 2u);
    EXPECT_EQ(context_->draws[0].startIndex, 0u);
    EXPECT_EQ(context_->draws[0].primitiveCount, 1u);
    EXPECT_EQ(context_->draws[1].startIndex, 3u);
    EXPECT_EQ(context_->draws[1].vertexCount, 4u);
    // Positions on stream 0 and texture coordinates on stream 1.
    ASSERT_EQ(context_->streams.size(), 2u);
    EXPECT_EQ(context_->streams[0].stream, 0u);
    // Stride 12 is three floats per position, and stride 8 is two floats per texture coordinate.
    EXPECT_EQ(context_->streams[0].stride, 12u);
    EXPECT_EQ(context_->streams[1].stream, 1u);
    EXPECT_EQ(context_->streams[1].stride, 8u);

    const auto* node = player.VertexNodes()[0];
    ASSERT_EQ(node->materials.size(), 2u);
    // Each subset gets its own material, each with a loaded texture.
    EXPECT_NE(node->materials[0], node->materials[1]);
    EXPECT_NE(node->materials[0]->GetTexture()->resource->Get(), nullptr);
    EXPECT_NE(node->materials[1]->GetTexture()->resource->Get(), nullptr);
}

TEST_F(MeshPlayerTest, GeometryWithoutMaterialNamesSetsItsLayoutButDrawsNothing)
{
    MeshFileSpec recipe;
    auto a = Node("A");
    a.geometry = QuadGeometry(-1, 1, 1, -1, {});
    // Geometry without materials or subsets still builds, but no draw is issued.
    a.geometry->subsets = {};
    recipe.root.children = {a};
    auto mesh = LoadMesh("no-materials.mesh", recipe);
    ASSERT_TRUE(mesh);
    GX4::MeshPlayer player;
    player.Build(mesh, nullptr);
    player.UpdateMatrices();
    player.Render();
    EXPECT_TRUE(context_->draws.empty());
}

TEST_F(MeshPlayerTest, SkinnedGeometryNeedsATakePlayerToDrawSkinned)
{
    // The last argument is the number of skin weights, and 4 matches the quad's four vertices.
    auto mesh = LoadMesh("skinned.mesh", SkinnedQuadMesh(-1, 1, 1, -1, WriteTexturedMaterial("skin", 0xFFFFFFFFu), 4));
    ASSERT_TRUE(mesh);

    GX4::MeshPlayer plain;
    plain.Build(mesh, nullptr);
    ASSERT_EQ(plain.VertexNodes().size(), 1u);
    const auto* node = plain.VertexNodes()[0];
    // Without a take player, the same geometry builds as a plain node with pass 1 and input layout
    // 2.
    EXPECT_EQ(dynamic_cast<const GX4::SkinMeshNode*>(node), nullptr);
    EXPECT_EQ(node->pass, 1u);
    EXPECT_EQ(node->inputLayout, *context_->GetInputLayout(2));

    GX4::TakePlayer takePlayer;
    GX4::MeshPlayer skinned;
    // Passing a take player, even one holding no takes, makes the node a skin node with pass 3 and
    // layout 3.
    skinned.Build(mesh, &takePlayer);
    const auto* skinNode = dynamic_cast<const GX4::SkinMeshNode*>(skinned.VertexNodes()[0]);
    ASSERT_NE(skinNode, nullptr);
    EXPECT_EQ(skinNode->pass, 3u);
    EXPECT_EQ(skinNode->inputLayout, *context_->GetInputLayout(3));
    EXPECT_EQ(skinNode->boneCount, 1u);
    skinned.UpdateMatrices();
    skinned.Render();
    ASSERT_EQ(context_->draws.size(), 1u);
    // The skin node binds a third stream of 16 bytes per vertex, after positions and texture
    // coordinates.
    ASSERT_EQ(context_->streams.size(), 3u);
    EXPECT_EQ(context_->streams[2].stream, 2u);
    EXPECT_EQ(context_->streams[2].stride, 16u);
}

TEST_F(MeshPlayerTest, SkinWithFewerWeightsThanVerticesIsNotDrawnSkinned)
{
    auto mesh =
        LoadMesh("short-skin.mesh", SkinnedQuadMesh(-1, 1, 1, -1, WriteTexturedMaterial("short", 0xFFFFFFFFu), 3));
    ASSERT_TRUE(mesh);
    GX4::TakePlayer takePlayer;
    GX4::MeshPlayer player;
    // With three weights for four vertices, no draw happens at all; the geometry is not drawn the
    // plain way instead.
    player.Build(mesh, &takePlayer);
    player.UpdateMatrices();
    player.Render();
    EXPECT_TRUE(context_->draws.empty());
}

TEST_F(MeshPlayerTest, NodeMatricesChainLocalTransformsUnderTheTransform)
{
    MeshFileSpec recipe;
    recipe.root.transform = Fixture::TranslationMatrix(100, 0, 0);  // not applied
    auto b = Node("B");
    b.transform = Fixture::TranslationMatrix(0, 0, 3);
    auto a = Node("A", {b});
    a.transform = Fixture::TranslationMatrix(0, 2, 0);
    recipe.root.children = {a};
    auto mesh = LoadMesh("chain.mesh", recipe);
    ASSERT_TRUE(mesh);
    GX4::MeshPlayer player;
    player.Build(mesh, nullptr);
    // The player's transform adds (1, 0, 0). B sits at A's (0, 2, 0) plus its own (0, 0, 3),
    // giving (1, 2, 3), and the root's 100 plays no part.
    player.Translate(1, 0, 0);
    player.UpdateMatrices();
    const auto& m = player.FindNode("B")->matrix;
    EXPECT_FLOAT_EQ(m.m[3][0], 1);
    EXPECT_FLOAT_EQ(m.m[3][1], 2);
    EXPECT_FLOAT_EQ(m.m[3][2], 3);
}

TEST(MeshPlayerTransform, RotateTakesXAsTheYaw)
{
    GX4::MeshPlayer player;
    // x, y and z go to yaw, pitch and roll in that order, so the transform equals D3DX's
    // yaw-pitch-roll matrix built from the same arguments.
    player.Rotate(0.5f, 0.25f, 0.125f);
    D3DXMATRIX expected;
    D3DXMatrixRotationYawPitchRoll(&expected, 0.5f, 0.25f, 0.125f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(player.Transform().m[r][c], expected.m[r][c]) << r << c;
    }
}

TEST_F(MeshPlayerTest, FindNodeNeverReturnsTheRoot)
{
    MeshFileSpec recipe;
    recipe.root.name = "root";
    recipe.root.children = {Node("A"), Node("B")};
    auto mesh = LoadMesh("find.mesh", recipe);
    ASSERT_TRUE(mesh);
    GX4::MeshPlayer player;
    player.Build(mesh, nullptr);
    EXPECT_EQ(player.FindNode("root"), nullptr);
    ASSERT_NE(player.FindNode("B"), nullptr);
    // A is index 1 and B is index 2. The root is never returned, and names are case-sensitive.
    EXPECT_EQ(player.FindNode("B")->index, 2);
    EXPECT_EQ(player.FindNode("b"), nullptr);
}

TEST_F(MeshPlayerTest, EmptyMeshesDrawNothingAndFindNothing)
{
    const std::string path = folder_.Path("empty.mesh");
    // A file holding only the four-byte magic loads as a mesh with no nodes.
    ASSERT_TRUE(Fixture::WriteFile(path, {'G', 'X', 'M', 'S'}));
    auto empty = GX4::_Mesh::Create();
    ASSERT_TRUE(empty->Load(graphics_, path.c_str()));
    // A null mesh pointer and an empty mesh both build to zero nodes and draw nothing.
    for (const auto& mesh : {std::shared_ptr<GX4::_Mesh>(), empty}) {
        GX4::MeshPlayer player;
        player.Build(mesh, nullptr);
        player.UpdateMatrices();
        player.Render();
        EXPECT_EQ(player.NodeCount(), 0u);
        EXPECT_EQ(player.FindNode(""), nullptr);
    }
    EXPECT_TRUE(context_->draws.empty());
}

TEST_F(MeshPlayerTest, SetMaterialByNameReplacesEveryMaterialOfMatchingNodes)
{
    MeshFileSpec recipe;
    auto a = Node("A");
    a.geometry = QuadGeometry(-1, 1, 1, -1, {"./tex/body", "other"});
    a.geometry->subsets = {{0, 0, 4, 1, {0}}, {3, 0, 4, 1, {1}}};
    auto b = Node("B");
    b.geometry = QuadGeometry(-1, 1, 1, -1, {"face"});
    recipe.root.children = {a, b};
    auto mesh = LoadMesh("materials.mesh", recipe);
    ASSERT_TRUE(mesh);

    struct Case {
        const char* name;
        bool selectsA;
    };
    // A node is selected when one of its material names, with .mat appended, matches. A leading ./
    // and backslash separators make no difference, but a name without .mat does not match.
    for (const Case& c : {Case{"tex/body.mat", true}, Case{"./tex/body.mat", true}, Case{".\\tex\\body.mat", true},
                          Case{"tex/body", false}, Case{"face2.mat", false}}) {
        GX4::MeshPlayer player;
        // Each case uses a fresh player, so one case's replacement cannot carry into the next.
        player.Build(mesh, nullptr);
        GX4::Material replacement;
        player.SetMaterialByName(c.name, &replacement);
        const auto& nodeA = *player.VertexNodes()[0];
        const auto& nodeB = *player.VertexNodes()[1];
        // When A matches, both of its materials are replaced, "other" included.
        for (GX4::IMaterial* material : nodeA.materials)
            EXPECT_EQ(material == &replacement, c.selectsA) << c.name;
        EXPECT_NE(nodeB.materials[0], &replacement) << c.name;
    }
}

TEST_F(MeshPlayerTest, SortsGeometryByNameAndBackToFront)
{
    MeshFileSpec recipe;
    std::vector<MeshNodeSpec> children;
    const struct {
        const char* name;
        float depth;
    } nodes[] = {{"ab", 5}, {"a", 1}, {"b", 9}};
    for (const auto& n : nodes) {
        auto node = Node(n.name);
        node.geometry = QuadGeometry(-1, 1, 1, -1, {"m"});
        // The ninth vector value sets each quad's depth: a = 1, ab = 5, b = 9.
        node.geometry->vectors[8] = n.depth;
        children.push_back(node);
    }
    recipe.root.children = children;
    auto mesh = LoadMesh("sort.mesh", recipe);
    ASSERT_TRUE(mesh);
    GX4::MeshPlayer player;
    player.Build(mesh, nullptr);
    // Depth sorting reads the node matrices, so they are updated first.
    player.UpdateMatrices();

    auto names = [&] {
        std::string joined;
        for (const auto* node : player.VertexNodes())
            joined += node->source->name + " ";
        return joined;
    };
    player.SortVertexNodeByName();
    // Plain string order puts "a" before "ab" before "b".
    EXPECT_EQ(names(), "a ab b ");
    D3DXMATRIX view;
    D3DXMatrixIdentity(&view);
    player.SortVertexNodeByMatrix(&view);
    // Sorting runs back to front, so with an identity view the largest depth comes first: 9, then
    // 5, then 1.
    EXPECT_EQ(names(), "b ab a ");
    // A view that mirrors depth reverses the order.
    D3DXMatrixScaling(&view, 1, 1, -1);
    player.SortVertexNodeByMatrix(&view);
    // Negating z turns the depths into -1, -5 and -9, so a now comes first.
    EXPECT_EQ(names(), "a ab b ");
}

TEST_F(MeshPlayerTest, IndexBuffersKeepTheIndexWidthOfTheFile)
{
    for (const std::uint32_t count : {65535u, 65536u}) {
        MeshFileSpec recipe;
        auto a = Node("A");
        a.geometry = QuadGeometry(-1, 1, 1, -1, {"m"});
        // All indices are 0, so only the count decides the width. At 65535 indices the buffer
        // stays 16-bit at 2 bytes each, while 65536 needs 32-bit at 4 bytes each.
        a.geometry->indices.assign(count, 0);
        recipe.root.children = {a};
        auto mesh = LoadMesh("wide.mesh", recipe);
        ASSERT_TRUE(mesh);
        // Node 1 is A, the only node with geometry after the root.
        const auto& geometry = *mesh->nodes[1]->geometry;
        IDirect3DIndexBuffer9* buffer = geometry.indexBuffer->Get();
        ASSERT_NE(buffer, nullptr);
        D3DINDEXBUFFER_DESC desc{};
        ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, count <= 65535 ? D3DFMT_INDEX16 : D3DFMT_INDEX32);
        EXPECT_EQ(desc.Size, count * (count <= 65535 ? 2u : 4u));
        EXPECT_EQ(geometry.vertexBuffers.size(), 2u);
        // Positions take buffer 0, and the single texture coordinate set starts at buffer 1.
        EXPECT_EQ(geometry.firstTexcoordBuffer, 1u);
    }
}

TEST_F(MeshPlayerTest, MaterialTexturesTryTheExtensionsInOrderOnce)
{
    // ".png" is tried before ".bmp": the two files differ in size.
    const std::string base = folder_.Path("order");
    const std::vector<std::uint8_t> small(2 * 2 * 4, 0xFF);
    const std::vector<std::uint8_t> large(4 * 4 * 4, 0xFF);
    // Both files hold the same packed bitmap format, so only their widths, 2 and 4, show which one
    // was loaded.
    ASSERT_TRUE(Fixture::WriteFile(base + ".png", Fixture::WritePackedImage(32, 2, 2, 2, small)));
    ASSERT_TRUE(Fixture::WriteFile(base + ".bmp", Fixture::WritePackedImage(32, 4, 4, 4, large)));
    GX4::Material material;
    material.names[1] = base;
    // Slot 3 names a file that does not exist, so its texture stays without a loaded resource.
    material.names[3] = folder_.Path("nothing");
    material.ResolveTextures(*graphics_, nullptr);
    ASSERT_NE(material.GetTexture()->resource->Get(), nullptr);
    EXPECT_EQ(material.GetTexture()->resource->imageWidth, 2u);
    EXPECT_EQ(material.GetTexture3()->resource->Get(), nullptr);
    // Slot 0 has no name and loads nothing.
    EXPECT_EQ(material.GetTexture0()->resource->Get(), nullptr);

    const auto* first = material.GetTexture()->resource.get();
    material.ResolveTextures(*graphics_, nullptr);
    // Resolving a second time keeps the same resource object instead of loading it again.
    EXPECT_EQ(material.GetTexture()->resource.get(), first);

    // ".dds" comes first of all, through the filtered load.
    ImageFixtures::DdsSpec dds;
    dds.width = 8;
    dds.height = 8;
    dds.dataBytes = 4 * 8;
    // With a .dds file beside the .png and .bmp, the 8-pixel-wide DDS is the one loaded.
    ASSERT_TRUE(Fixture::WriteFile(base + ".dds", ImageFixtures::WriteDds(dds)));
    GX4::Material withDds;
    withDds.names[1] = base;
    withDds.ResolveTextures(*graphics_, nullptr);
    ASSERT_NE(withDds.GetTexture()->resource->Get(), nullptr);
    EXPECT_EQ(withDds.GetTexture()->resource->imageWidth, 8u);

    GX4::Material prefixed;
    prefixed.names[2] = "order";
    // The second argument is a folder under which a relative name such as "order" is looked up.
    prefixed.ResolveTextures(*graphics_, (folder_.Path("") ).c_str());
    EXPECT_NE(prefixed.GetTexture2()->resource->Get(), nullptr);
}

}  // namespace
}  // namespace ModelTesting

namespace ModelTesting {
namespace {

class GraphicsModelLoading : public ModelFixture {};

TEST_F(GraphicsModelLoading, MissingOrRefusedFilesGiveEmptyPointers)
{
    // Missing files make both loaders return null.
    EXPECT_EQ(graphics_->LoadMesh(folder_.Path("missing.mesh").c_str()), nullptr);
    EXPECT_EQ(graphics_->LoadTake(folder_.Path("missing.take").c_str()), nullptr);
    const std::string refusedTake = folder_.Path("refused.take");
    // A take file with the refused magic followed by four zero bytes also gives null.
    ASSERT_TRUE(Fixture::WriteFile(refusedTake, {'G', 'X', 'T', 'K', 0, 0, 0, 0}));
    EXPECT_EQ(graphics_->LoadTake(refusedTake.c_str()), nullptr);
    Fixture::MeshFileSpec version16;
    // A mesh that declares version 16 is refused.
    version16.version = 16;
    EXPECT_EQ(LoadMesh("version16.mesh", version16), nullptr);

    Fixture::TakeFileSpec take;
    take.clipNames = {{"idle", 7}};
    take.clipLengths = {30};
    take.root.name = "root";
    // One non-animated bone sits under the root, so the loaded take has two nodes.
    take.root.children = {{"Bone", false, {}, {}}};
    const std::string takePath = folder_.Path("idle.take");
    ASSERT_TRUE(Fixture::WriteFile(takePath, Fixture::WriteTakeFile(take)));
    const auto loaded = graphics_->LoadTake(takePath.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->nodeCount, 2u);
    EXPECT_EQ(loaded->clipLengths, std::vector<std::uint32_t>{30});
}

}  // namespace
}  // namespace ModelTesting
