/*
 * Builds the named model files. Small helpers assemble File values: a lone root node, a coloured
 * quad mesh and a linear scalar curve. Private builders add a node tree with an animation, or a
 * skinned mesh. MakeRecipes pairs each name with a lambda that writes a File and, for several
 * invalid cases, patches the written bytes at the offsets Write reports. The list is built once
 * and kept, while each lambda runs anew on every call and yields fresh bytes.
 */
#include "tools/fxmfile/FxmRecipes.h"

#include <climits>

namespace Fixture::Fxm {

// Returns a File with no commands or meshes and a single kind-3 node named "root" with no
// children; callers push children and set firstChild and childCount themselves.
File OneNodeFile()
{
    File file;
    Node root;
    root.kind = 3;
    root.name = "root";
    file.nodes.push_back(root);
    return file;
}

// Six unshared vertices make the triangles (x0,y0)-(x1,y0)-(x0,y1) and (x1,y0)-(x1,y1)-(x0,y1).
// Each vertex is position and normal (24 bytes), the colour word (4) and u, v (8), which is the
// stride of 36. kTextured is set only for a non-empty texture name.
Mesh ColouredQuad(float x0, float y0, float x1, float y1, std::uint32_t colour, const std::u16string& texture)
{
    Mesh mesh;
    mesh.tag = 7;
    mesh.flags = kVertexColours | (texture.empty() ? 0 : kTextured);
    mesh.stride = 36;
    mesh.texture = texture;
    const float corners[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
                                 {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto& corner : corners) {
        mesh.indices.push_back(static_cast<std::uint16_t>(mesh.indices.size()));
        AppendVertex(mesh.vertices, {corner[0], corner[1], 0.0f}, {0, 0, -1});
        AppendU32(mesh.vertices, colour);
        AppendF32(mesh.vertices, corner[2]);
        AppendF32(mesh.vertices, corner[3]);
    }
    // Area of one triangle, kept positive whatever the corner order; for (-1,-1)-(1,1) it is 2,
    // giving areaPrefix {0, 2} and totalArea 4. The further table stays empty.
    const float area = (x1 - x0) * (y1 - y0) * 0.5f;
    mesh.areaPrefix = {0.0f, area < 0 ? -area : area};
    mesh.totalArea = 2.0f * mesh.areaPrefix[1];
    return mesh;
}

// Keys keep their given order; only the first of the sixteen value floats is set.
Curve LinearCurve(const std::vector<std::pair<float, float>>& keys)
{
    Curve curve;
    for (const auto& [time, value] : keys) {
        Key key;
        key.kind = 1;
        key.time = time;
        key.value[0] = value;
        curve.keys.push_back(key);
    }
    return curve;
}

namespace {

// Root (node 0) gets children 1 and 2 ("arm", "leg"), and one curve rises from 0 to 10 over time 0
// to 1. One animation drives channel 0 (translation x) of "arm" from curve 0. A material command
// is then followed by a 2x2 grid mesh of 8 triangles.
File Animated()
{
    File file = OneNodeFile();
    file.nodes[0].firstChild = 1;
    file.nodes[0].childCount = 2;
    Node arm;
    arm.name = "arm";
    Node leg;
    leg.name = "leg";
    file.nodes.push_back(arm);
    file.nodes.push_back(leg);
    file.curves.push_back(LinearCurve({{0.0f, 0.0f}, {1.0f, 10.0f}}));
    Animation animation;
    animation.curves[0] = 0;
    animation.target = "arm";
    file.animations.push_back(animation);
    file.AddMaterial(Material{}).AddMesh(Grid(2, 1.0f));
    return file;
}

// boneCount is written as given, while at most 32 bone node entries are kept, each naming node 0.
File Skinned(int bones)
{
    File file = OneNodeFile();
    file.skinned = true;
    file.palette.boneCount = bones;
    for (int i = 0; i < bones && i < 32; ++i) {
        file.palette.boneNodes.push_back(0);
    }
    Mesh mesh = Grid(1, 1.0f);
    // Skinned vertices: position, normal, colour, texture coordinates, three weights and four
    // byte indices in 52 bytes.
    mesh.stride = 52;
    std::vector<std::uint8_t> wide;
    // A grid has one vertex per index, 24 bytes each, so v * 24 selects vertex v's position and
    // normal.
    for (std::size_t v = 0; v < mesh.indices.size(); ++v) {
        wide.insert(wide.end(), mesh.vertices.begin() + static_cast<std::ptrdiff_t>(v * 24),
                    mesh.vertices.begin() + static_cast<std::ptrdiff_t>(v * 24 + 24));
        // The 28 appended bytes are white, u = v = 0, weights 1, 0, 0 and bone indices 0, so 24 +
        // 28 = 52.
        AppendU32(wide, 0xFFFFFFFFu);
        AppendF32(wide, 0.0f);
        AppendF32(wide, 0.0f);
        AppendF32(wide, 1.0f);
        AppendF32(wide, 0.0f);
        AppendF32(wide, 0.0f);
        AppendU32(wide, 0);
    }
    mesh.vertices = wide;
    file.AddMesh(mesh);
    return file;
}

std::vector<Recipe> MakeRecipes()
{
    std::vector<Recipe> recipes;
    auto add = [&](std::string name, bool valid, std::function<std::vector<std::uint8_t>()> make) {
        recipes.push_back(Recipe{std::move(name), valid, std::move(make)});
    };
    add("quad", true, [] {
        File file = OneNodeFile();
        file.AddMaterial(Material{}).AddMesh(ColouredQuad(-1, -1, 1, 1, 0xFFFFFFFFu, u"white"));
        return Write(file).bytes;
    });
    // The demo's landing shard: a quad showing the texture "shard".
    add("shard", true, [] {
        File file = OneNodeFile();
        file.AddMaterial(Material{}).AddMesh(ColouredQuad(-1, -1, 1, 1, 0xFFFFFFFFu, u"shard"));
        return Write(file).bytes;
    });
    add("grid", true, [] {
        File file = OneNodeFile();
        file.AddMaterial(Material{}).AddMesh(Grid(8, 2.0f));
        return Write(file).bytes;
    });
    add("animated", true, [] { return Write(Animated()).bytes; });
    add("skipped-tags", true, [] {
        File file = OneNodeFile();
        // A raw tag-2 command of eight words and a lone unknown word 99 come before the mesh.
        file.AddRaw({2, 0, 0, 0, 0, 0, 0, 0}).AddRaw({99}).AddMesh(Grid(1, 1.0f));
        return Write(file).bytes;
    });
    add("memory-mesh", true, [] {
        File file = OneNodeFile();
        Mesh mesh = Grid(1, 1.0f);
        // Tag 6 makes Write emit the 40-byte mesh command without the area tables Grid filled.
        mesh.tag = 6;
        file.AddMesh(mesh);
        return Write(file).bytes;
    });
    add("leaf-first-child-min", true, [] {
        File file = Animated();
        file.nodes[1].firstChild = INT32_MIN;  // not read: the node has no children
        return Write(file).bytes;
    });
    add("skinned-32", true, [] { return Write(Skinned(32)).bytes; });
    // boneCount 33 against the 32 palette slots Write always emits.
    add("bones-33", false, [] { return Write(Skinned(33)).bytes; });
    add("child-out-of-range", false, [] {
        File file = Animated();
        // Children 1 to 3 are claimed, but only nodes 0 to 2 exist.
        file.nodes[0].childCount = 3;
        return Write(file).bytes;
    });
    add("node-cycle", false, [] {
        File file = Animated();
        // arm lists the root as its child, looping back to node 0.
        file.nodes[1].firstChild = 0;
        file.nodes[1].childCount = 1;
        return Write(file).bytes;
    });
    add("node-twice", false, [] {
        File file = Animated();
        // leg becomes arm's child while still the root's second child, so it is reached twice.
        file.nodes[1].firstChild = 2;
        file.nodes[1].childCount = 1;
        return Write(file).bytes;
    });
    add("index-at-n", false, [] {
        File file = OneNodeFile();
        Mesh mesh = Grid(1, 1.0f);
        // The last index becomes 6, equal to the vertex count.
        mesh.indices[5] = 6;
        file.AddMesh(mesh);
        return Write(file).bytes;
    });
    add("curve-past-area", false, [] {
        Written written = Write(Animated());
        // Offset 0 of the curve area is curve 0's head: key count, then byte length 100 *
        // kKeyBytes.
        written.PutI32(written.curveArea, 100);  // 100 keys, far more than the area holds
        written.PutI32(written.curveArea + 4, 100 * 96);
        return written.bytes;
    });
    add("no-end", false, [] {
        // A list of unknown words placed at the very end of the file.
        Written written = Write(Animated());
        // Header offset 12 moves the command list to the old end, so the list is two unknown 99
        // words and the file ends with no end tag.
        const auto at = static_cast<std::int32_t>(written.bytes.size());
        written.bytes.resize(written.bytes.size() + 8);
        written.PutI32(static_cast<std::uint32_t>(at), 99);
        written.PutI32(static_cast<std::uint32_t>(at) + 4, 99);
        written.PutI32(12, at);
        return written.bytes;
    });
    add("vertices-past-data", false, [] {
        File file = OneNodeFile();
        file.AddMesh(Grid(1, 1.0f));
        Written written = Write(file);
        // The only command is the mesh; word 20 follows tag, flags, count and the two data
        // offsets, and six 4000-byte vertices reach past the data area.
        written.PutI32(written.commandOffsets[0] + 20, 4000);  // stride
        return written.bytes;
    });
    add("animation-word-off-curve", false, [] {
        Written written = Write(Animated());
        // Channel 0 now points at byte 8 of the curve area, inside curve 0's head.
        written.PutI32(written.animations, 8);
        return written.bytes;
    });
    add("matrix-curve-without-keys", false, [] {
        File file = Animated();
        file.curves.push_back(Curve{});
        file.animations[0].curves[9] = 1;
        return Write(file).bytes;
    });
    add("name-unterminated", false, [] {
        File file = Animated();
        // A node name keeps 256 bytes (kNodeBytes - 208), so 300 characters leave no zero
        // terminator.
        file.nodes[2].name = std::string(300, 'x');
        return Write(file).bytes;
    });
    return recipes;
}

}  // namespace

const std::vector<Recipe>& Recipes()
{
    // Built on the first call and shared afterwards; the language runs this initialisation once
    // even with concurrent first calls.
    static const std::vector<Recipe> recipes = MakeRecipes();
    return recipes;
}

std::vector<std::uint8_t> MakeRecipe(const std::string& name)
{
    // The first exact name match wins. Every recipe yields at least the 72-byte header, so an
    // empty result means only an unknown name.
    for (const Recipe& recipe : Recipes()) {
        if (recipe.name == name) {
            return recipe.make();
        }
    }
    return {};
}

}  // namespace Fixture::Fxm
