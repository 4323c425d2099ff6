// Seeds of the model loaders: well-formed mesh, take and material files.

#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/modelfiles/MaterialFileWriter.h"
#include "tools/modelfiles/MeshFileWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"

#include <string>

namespace Seeds {
namespace {

void Mesh(SeedFolder& folder)
{
    Fixture::MeshFileSpec mesh;
    mesh.root.name = "root";
    Fixture::MeshNodeSpec quad;
    quad.name = "quad";
    Fixture::MeshGeometrySpec geometry;
    geometry.indices = {0, 1, 2, 2, 1, 3};
    geometry.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    geometry.materials = {"m"};
    geometry.subsets = {{0, 0, 4, 2, {0}}};
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    Fixture::MeshSkinSpec skin;
    skin.weightCount = 4;
    skin.blendData.assign(64, 0);
    skin.bones = {{"bone", Fixture::TranslationMatrix(1, 0, 0)}};
    geometry.skin = skin;
    quad.geometry = geometry;
    Fixture::MeshNodeSpec plain;
    plain.name = "plain";
    plain.kind = 1;
    plain.children = {quad};
    mesh.root.children = {plain};
    folder.Write("quad", Fixture::WriteMeshFile(mesh));

}

void Take(SeedFolder& folder)
{
    Fixture::TakeFileSpec take;
    take.clipNames = {{"a", 1}, {"b", 2}};
    take.clipLengths = {30, 10};
    take.root.name = "root";
    Fixture::TakeNodeSpec bone;
    bone.name = "bone";
    bone.animated = true;
    for (int clip = 0; clip < 2; ++clip) {
        bone.clips.push_back({Fixture::VectorCurve({0, 10, 20}, {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}),
                              Fixture::RotationCurve({0, 15}, {{0, 0, 0, 1}, {0, 0.7071f, 0, 0.7071f}}),
                              Fixture::VectorCurve({0}, {{1, 1, 1}})});
    }
    Fixture::TakeNodeSpec still;
    still.name = "still";
    bone.children = {still};
    take.root.children = {bone};
    Fixture::ByteWriter takeSeed;
    takeSeed.U32(1).U32(0x00000503u);  // clip number; blend frames 5, advance 3
    const auto takeFile = Fixture::WriteTakeFile(take);
    takeSeed.Bytes(takeFile.data(), takeFile.size());
    folder.Write("bone", takeSeed.Bytes());

}

void Material(SeedFolder& folder)
{
    for (const std::uint32_t version : {11u, 13u, 17u}) {
        Fixture::MaterialFileSpec material;
        material.version = version;
        material.names = {"a", "b", "c", "d", "e"};
        folder.Write("v" + std::to_string(version), Fixture::WriteMaterialFile(material));
    }
}

}  // namespace

const std::vector<SeedSet>& ModelSeeds()
{
    static const std::vector<SeedSet> sets = {{"model_mesh", Mesh}, {"model_take", Take}, {"model_material", Material}};
    return sets;
}

}  // namespace Seeds
