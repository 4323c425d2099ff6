/*
 * Runs the built fxdump tool as a child process on effect binaries written into a fresh temporary
 * folder with an fxsln subfolder, then checks its text output. The binaries come either from named
 * recipes or from files built with Fxb::Write. RunFxdump captures stdout and stderr together, and
 * Lines keeps only the lines with one record prefix, such as "frame", "node", "v ", "p ", "m ", "l
 * " or "batch". Each test removes its folder at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effect/runtime/fxsln/Image.h"
#include "tools/fxbfile/FxbRecipes.h"

namespace {

namespace Fxb = Fixture::Fxb;

std::string RunFxdump(const std::string& arguments)
{
    // Redirecting stderr into the pipe puts error text such as "not a valid effect binary" into
    // the captured output.
    const std::string command = std::string(VIREO_BINARY_DIR) + "/bin/fxdump " + arguments + " 2>&1";
    std::string output;
    // If popen fails the result is an empty string, so every later line check fails instead of
    // crashing.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 is a starts-with test: the prefix "frame 1 " matches "frame 1 time
        // 1 ..." but not "frame 10 ...".
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The named recipe as FOLDER/fxsln/NAME.fxb; empty when there is no such recipe.
std::filesystem::path WriteRecipe(const std::filesystem::path& folder, const std::string& name)
{
    const std::vector<std::uint8_t> bytes = Fxb::MakeRecipe(name);
    // An unknown recipe name yields no bytes; the empty path lets callers assert on it.
    if (bytes.empty()) {
        return {};
    }
    const auto file = folder / "fxsln" / (name + ".fxb");
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before fxdump reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

TEST(FxdumpTest, PrintsFramesNodesAndVertices)
{
    // The random suffix keeps separate runs from sharing or deleting each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    const auto file = folder / "fxsln" / "moving.fxb";
    const std::vector<std::uint8_t> bytes = Fxb::Write(Fxb::MovingQuad()).bytes;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const std::string output = RunFxdump(file.string() + " --frames 2");
    // Without --trace, only the final frame is printed, so --frames 2 gives a single line for
    // frame 2.
    EXPECT_EQ(Lines(output, "frame"), (std::vector<std::string>{"frame 2 time 2 frozen 0 finished 0"})) << output;
    EXPECT_EQ(Lines(output, "node"), (std::vector<std::string>{"node 0 kind 2 live 1 a 1 b 1 bytes 144"})) << output;
    // Born on frame 1, moved 0.1 along x on frame 2; corner 0 is (-0.25, 0.25), frame 0 of the
    // table covers u 0 to 0.5.
    const std::vector<std::string> vertices = Lines(output, "v ");
    ASSERT_EQ(vertices.size(), 6u) << output;
    // Fields are v, node, kind, x y z, four colour bytes, u v. Corner x -0.25 plus the 0.1 move
    // gives -0.15, which prints as the nearest float, -0.150000006.
    EXPECT_EQ(vertices[0], "v 0 2 -0.150000006 0.25 0 255 255 255 255 0 0");
    // The six vertices are two triangles sharing a diagonal: vertex 4 repeats vertex 0 and vertex
    // 5 repeats vertex 2.
    EXPECT_EQ(vertices[4], vertices[0]);
    EXPECT_EQ(vertices[5], vertices[2]);

    const std::string traced = RunFxdump(file.string() + " --frames 3 --trace");
    // With --trace a frame line is printed for every step, so three frames give three lines.
    EXPECT_EQ(Lines(traced, "frame").size(), 3u);
    const std::string none = RunFxdump(file.string() + " --frames 0");
    // At frame 0 the node exists but nothing is live, and it writes zero bytes.
    EXPECT_EQ(Lines(none, "node"), (std::vector<std::string>{"node 0 kind 2 live 0 a 0 b 0 bytes 0"})) << none;
    // A path with no file behind it is reported as an invalid binary rather than producing empty
    // output.
    EXPECT_NE(RunFxdump((folder / "missing.fxb").string()).find("not a valid effect binary"), std::string::npos);
    std::filesystem::remove_all(folder);
}

// Every orientation mode, in both alpha families, prints its six vertices; none is NaN.
TEST(FxdumpTest, PrintsEveryOrientationMode)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    for (const char* name : {"quad-orientation-1", "quad-orientation-2", "quad-orientation-3", "quad-orientation-4",
                             "quad-orientation-5", "quad-orientation-0-premultiplied",
                             "quad-orientation-5-premultiplied"}) {
        const auto file = WriteRecipe(folder, name);
        ASSERT_FALSE(file.empty()) << name;
        const std::string output = RunFxdump(file.string() + " --frames 3");
        const std::vector<std::string> vertices = Lines(output, "v ");
        ASSERT_EQ(vertices.size(), 6u) << name << "\n" << output;
        EXPECT_EQ(vertices[4], vertices[0]) << name;
        EXPECT_EQ(vertices[5], vertices[2]) << name;
        EXPECT_EQ(output.find("nan"), std::string::npos) << name << "\n" << output;
    }
    std::filesystem::remove_all(folder);
}

// Particle nodes print six vertices per live particle, straight with two layers and
// premultiplied in the lit layout with the sorted batches.
TEST(FxdumpTest, PrintsParticleVertices)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    for (const char* name : {"particles", "particles-premultiplied-sorted"}) {
        // Only the premultiplied-sorted recipe uses the lit layout and batches.
        const bool sorted = std::string(name) != "particles";
        const auto file = WriteRecipe(folder, name);
        ASSERT_FALSE(file.empty()) << name;
        const std::string output = RunFxdump(file.string() + " --frames 5");
        // Putting "live 6 " in the prefix makes one match prove six live particles; six vertices
        // each gives the 36 checked next.
        const std::vector<std::string> nodes = Lines(output, "node 0 kind 3 live 6 ");
        ASSERT_EQ(nodes.size(), 1u) << name << "\n" << output;
        const std::vector<std::string> vertices = Lines(output, "v 0 3 ");
        ASSERT_EQ(vertices.size(), 36u) << name << "\n" << output;
        for (std::size_t k = 0; k < vertices.size(); k += 6) {
            EXPECT_EQ(vertices[k + 4], vertices[k]) << name;
            EXPECT_EQ(vertices[k + 5], vertices[k + 2]) << name;
            std::istringstream fields(vertices[k]);
            std::vector<std::string> words;
            for (std::string word; fields >> word;) {
                words.push_back(word);
            }
            // v I K x y z b g r a u v, then two more coordinates or the nine lit floats.
            EXPECT_EQ(words.size(), sorted ? 21u : 14u) << vertices[k];
        }
        // Batch lines appear exactly when the recipe is the sorted one.
        EXPECT_EQ(Lines(output, "batch").empty(), !sorted) << name << "\n" << output;
        EXPECT_EQ(output.find("nan"), std::string::npos) << name << "\n" << output;
    }
    std::filesystem::remove_all(folder);
}

// SimpleParticle points print as "p node kind x y z size blue green red alpha", oldest first.
TEST(FxdumpTest, PrintsSimpleParticlePoints)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    for (const char* name : {"simple-particles", "simple-particle-curves"}) {
        const auto file = WriteRecipe(folder, name);
        ASSERT_FALSE(file.empty()) << name;
        const std::string output = RunFxdump(file.string() + " --frames 3");
        EXPECT_EQ(output.find("nan"), std::string::npos) << name << "\n" << output;
        if (std::string(name) == "simple-particles") {
            EXPECT_EQ(Lines(output, "node"), (std::vector<std::string>{"node 0 kind 4 live 3 a 3 b 1 bytes 60"})) << output;
            // Oldest first means the point that has moved longest comes first: x falls 0.2, 0.1, 0
            // down the list.
            EXPECT_EQ(Lines(output, "p "), (std::vector<std::string>{
                                                "p 0 4 0.200000003 0.100000001 0.5 0.00999999978 255 255 255 255",
                                                "p 0 4 0.100000001 0.0500000007 0.5 0.00999999978 255 255 255 255",
                                                "p 0 4 0 0 0.5 0.00999999978 255 255 255 255"}))
                << output;
        } else {
            EXPECT_EQ(Lines(output, "p ").size(), 6u) << output;
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The ribbon the pixel test draws: eleven points a step apart, a pair of vertices each, framed
// by copies of the first and last vertex.
TEST(FxdumpTest, PrintsAStripeRibbonsVertexPairs)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    const auto file = folder / "fxsln" / "ribbon.fxb";
    const std::vector<std::uint8_t> bytes = Fxb::MakeRecipe("stripe-ribbon");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string output = RunFxdump(file.string() + " --frames 11");
    // 24 vertices are the eleven points times two plus the two framing copies; 576 bytes is 24 per
    // vertex, matching the quad's 144 for six.
    EXPECT_EQ(Lines(output, "node"), (std::vector<std::string>{"node 0 kind 7 live 11 a 11 b 1 bytes 576"})) << output;
    const std::vector<std::string> vertices = Lines(output, "v ");
    ASSERT_EQ(vertices.size(), 24u) << output;
    EXPECT_EQ(vertices[0], "v 0 7 630 340 -100 255 255 255 255 0 0");
    // The framing copy of the first vertex follows it directly.
    EXPECT_EQ(vertices[1], vertices[0]);
    EXPECT_EQ(vertices[2], "v 0 7 650 340 -100 255 255 255 255 1 0");
    // v is summed a tenth at a time: ten sums land one float step past 1.
    EXPECT_EQ(vertices[21], "v 0 7 630 300 -100 255 255 255 255 0 1.00000012");
    // The last pair sits 40 below the first (y 300 against 340), and the final vertex repeats it.
    EXPECT_EQ(vertices[22], "v 0 7 650 300 -100 255 255 255 255 1 1.00000012");
    EXPECT_EQ(vertices[23], vertices[22]);
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The instance record the Model pixel test draws: scale 10 at (100, 60), its colour, the
// texture offset after two steps and the age.
TEST(FxdumpTest, PrintsAModelInstanceRecord)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    const auto file = folder / "fxsln" / "shard.fxb";
    const std::vector<std::uint8_t> bytes = Fxb::MakeRecipe("model-quad");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string output = RunFxdump(file.string() + " --frames 3");
    EXPECT_EQ(Lines(output, "node"), (std::vector<std::string>{"node 0 kind 6 live 1 a 1 b 1 bytes 92"})) << output;
    // The first sixteen numbers are the matrix, with 10 on the diagonal and the translation row
    // 100 60 0 1; the rest are the colour, texture offset and age.
    EXPECT_EQ(Lines(output, "m "),
              (std::vector<std::string>{"m 0 6 10 0 0 0 0 10 0 0 0 0 10 0 100 60 0 1 1 0.5 0.25 1 0.25 0 3"}))
        << output;
    std::filesystem::remove_all(folder);
}

// Every recipe fxbgen lists as valid gives fxdump an instance (the effects a recipe names are
// recipes too, written beside it), and every invalid one is refused.
TEST(FxdumpTest, EveryValidRecipeBuildsAnInstance)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    // All recipes are written before any is dumped, because a recipe may name other recipes that
    // must already sit beside it.
    for (const Fxb::Recipe& recipe : Fxb::Recipes()) {
        ASSERT_FALSE(WriteRecipe(folder, recipe.name).empty()) << recipe.name;
    }
    for (const Fxb::Recipe& recipe : Fxb::Recipes()) {
        const std::string output = RunFxdump((folder / "fxsln" / (recipe.name + ".fxb")).string());
        // The trailing space keeps "frame 10" and later lines from counting; a valid recipe gives
        // exactly one frame-1 line, and an invalid one gives none.
        EXPECT_EQ(Lines(output, "frame 1 ").size(), recipe.valid ? 1u : 0u) << recipe.name << "\n" << output;
        if (!recipe.valid) {
            continue;
        }
        pfx::fxsln::Image image(recipe.make());
        // The recipe bytes must relocate before the names in their effects table can be read.
        ASSERT_TRUE(image.Relocate()) << recipe.name;
        for (std::int32_t i = 0; i < image.NameCount(pfx::fxsln::Image::kEffects); ++i) {
            const std::u16string name = image.Name(pfx::fxsln::Image::kEffects, i);
            // The UTF-16 name is narrowed one code unit per char to look up the recipe.
            EXPECT_FALSE(Fxb::MakeRecipe(std::string(name.begin(), name.end())).empty())
                << recipe.name << " names an effect no recipe makes";
        }
    }
    std::filesystem::remove_all(folder);
}

// The "nested" recipe beside its "child" (the green quad): the grafted quad lives either way,
// and its vertices are written only when the nested-effect node counts them.
TEST(FxdumpTest, ANestedEffectsPrimitivesShowWhetherOrNotItCountsItsVertices)
{
    const auto folder = std::filesystem::temp_directory_path() / ("vireo-fxdump-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder / "fxsln");
    // The child is written once; the parent is rewritten on each pass with the byte flipped.
    ASSERT_FALSE(WriteRecipe(folder, "child").empty());
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "counted" : "not counted");
        const auto file = folder / "fxsln" / "parent.fxb";
        Fxb::File parent;
        parent.effects = {u"child"};
        parent.root.Add(Fxb::NestedEffect(u"child"));
        const std::vector<std::uint8_t> bytes =
            Fxb::Write(parent, [counted](Fxb::Written& w) { w.bytes[w.recordOffsets[1] + 44] = counted ? 1 : 0; }).bytes;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::string output = RunFxdump(file.string() + " --frames 2");
        // The quad is live in both passes; only the vertex counts and bytes drop to zero when the
        // node does not count them.
        EXPECT_EQ(Lines(output, "node"),
                  (std::vector<std::string>{counted ? "node 0 kind 2 live 1 a 1 b 1 bytes 144"
                                                    : "node 0 kind 2 live 1 a 0 b 0 bytes 0"}))
            << output;
        EXPECT_EQ(Lines(output, "v ").size(), counted ? 6u : 0u) << output;
        // The identical "l " line in both passes shows that the grafted quad exists whether or not
        // its vertices are counted.
        EXPECT_EQ(Lines(output, "l "), (std::vector<std::string>{"l 0 2 0 0 0 0"})) << output;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
