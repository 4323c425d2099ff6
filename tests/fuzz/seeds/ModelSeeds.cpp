// Seeds of the model loaders: well-formed mesh, take and material files.

#include "tests/fuzz/seeds/SeedFolder.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/modelfiles/MaterialFileWriter.h"
#include "tools/modelfiles/MeshFileWriter.h"
#include "tools/modelfiles/TakeFileWriter.h"

#include <string>

namespace Seeds {
namespace {

// A quad of four vertices, two triangles, one subset; with a skin when bones are given, whose
// blend data names bone 0 but for boneIndex in the first vertex's first index byte.
Fixture::MeshGeometrySpec Quad(std::vector<Fixture::MeshBoneSpec> bones, std::uint8_t boneIndex = 0)
{
    Fixture::MeshGeometrySpec geometry;
    geometry.indices = {0, 1, 2, 2, 1, 3};
    geometry.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    geometry.materials = {"m"};
    geometry.subsets = {{0, 0, 4, 2, {0}}};
    geometry.sets = {{{}, {0, 0, 1, 0, 0, 1, 1, 1}, {}}};
    if (!bones.empty()) {
        Fixture::MeshSkinSpec skin;
        skin.weightCount = 4;
        skin.blendData.assign(64, 0);
        skin.blendData[12] = boneIndex;
        skin.bones = std::move(bones);
        geometry.skin = skin;
    }
    return geometry;
}

Fixture::MeshFileSpec OneQuad(Fixture::MeshGeometrySpec geometry)
{
    Fixture::MeshFileSpec mesh;
    mesh.root.name = "root";
    Fixture::MeshNodeSpec quad;
    quad.name = "quad";
    quad.geometry = std::move(geometry);
    Fixture::MeshNodeSpec plain;
    plain.name = "plain";
    plain.kind = 1;
    plain.children = {quad};
    mesh.root.children = {plain};
    return mesh;
}

void Mesh(SeedFolder& folder)
{
    const Fixture::MeshBoneSpec bone{"bone", Fixture::TranslationMatrix(1, 0, 0)};
    const Fixture::MeshBoneSpec arm{"arm", Fixture::TranslationMatrix(0, 1, 0)};
    folder.Write("quad", Fixture::WriteMeshFile(OneQuad(Quad({bone}))));
    // Refused: bone index 200 in a skin of one bone.
    folder.Write("missing-bone", Fixture::WriteMeshFile(OneQuad(Quad({bone}, 200))));
    folder.Write("two-bones", Fixture::WriteMeshFile(OneQuad(Quad({bone, arm}, 1))));

    // Unskinned, with every per-set array, two sets and a second subset.
    Fixture::MeshGeometrySpec sets = Quad({});
    sets.skippedCount = 2;
    sets.materials = {"m", "n"};
    sets.subsets = {{0, 0, 4, 1, {0, 7}}, {3, 0, 4, 1, {1}}};
    sets.sets = {{{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                 {{}, {0.5f, 0.5f, 1, 0, 0, 1, 1, 1}, {}}};
    folder.Write("sets", Fixture::WriteMeshFile(OneQuad(sets)));

    // A tree without geometry: root -> A -> B, root -> C.
    Fixture::MeshFileSpec tree;
    tree.root.name = "root";
    tree.root.children = {Fixture::PlainNode("A", {Fixture::PlainNode("B")}), Fixture::PlainNode("C")};
    folder.Write("tree", Fixture::WriteMeshFile(tree));
}

// A take of the given clips over a bone with an unanimated child.
Fixture::TakeFileSpec BoneTake(int clips)
{
    Fixture::TakeFileSpec take;
    Fixture::TakeNodeSpec bone;
    bone.name = "bone";
    bone.animated = true;
    for (int clip = 0; clip < clips; ++clip) {
        take.clipNames.push_back({std::string(1, static_cast<char>('a' + clip)), static_cast<std::uint32_t>(clip + 1)});
        take.clipLengths.push_back(static_cast<std::uint32_t>(30 - 10 * clip));
        bone.clips.push_back({Fixture::VectorCurve({0, 10, 20}, {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}),
                              Fixture::RotationCurve({0, 15}, {{0, 0, 0, 1}, {0, 0.7071f, 0, 0.7071f}}),
                              Fixture::VectorCurve({0}, {{1, 1, 1}})});
    }
    take.root.name = "root";
    Fixture::TakeNodeSpec still;
    still.name = "still";
    bone.children = {still};
    take.root.children = {bone};
    return take;
}

// The target's 8 leading bytes, then the take.
void WriteTake(SeedFolder& folder, const std::string& name, std::uint32_t clip, std::uint32_t step,
               const Fixture::TakeFileSpec& take)
{
    Fixture::ByteWriter seed;
    seed.U32(clip).U32(step);
    const auto file = Fixture::WriteTakeFile(take);
    seed.Bytes(file.data(), file.size());
    folder.Write(name, seed.Bytes());
}

void Take(SeedFolder& folder)
{
    WriteTake(folder, "bone", 1, 0x00000503u, BoneTake(2));  // clip 1; blend frames 5, advance 3
    WriteTake(folder, "one-clip", 0, 0x00000001u, BoneTake(1));
    WriteTake(folder, "three-clips", 2, 0x00000A07u, BoneTake(3));

    // Two animated bones side by side, one clip whose curves have one key each.
    Fixture::TakeFileSpec pair;
    pair.clipNames = {{"walk", 1}};
    pair.clipLengths = {12};
    pair.root.name = "root";
    for (const char* name : {"left", "right"}) {
        Fixture::TakeNodeSpec bone;
        bone.name = name;
        bone.animated = true;
        bone.clips.push_back({Fixture::VectorCurve({0}, {{0, 1, 0}}), Fixture::RotationCurve({0}, {{0, 0, 0, 1}}),
                              Fixture::VectorCurve({0}, {{2, 2, 2}})});
        pair.root.children.push_back(bone);
    }
    WriteTake(folder, "pair", 0, 0x00000204u, pair);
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
