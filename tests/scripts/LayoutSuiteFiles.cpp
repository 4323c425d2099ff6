/*
 * Builds, in memory, the files the layout script suite reads: one document made from ZanFixture
 * records and two solid-colour PNG pictures. Each picture is encoded by writing it into a scratch
 * folder and reading the file back. LayoutSuiteFiles returns pairs of an archive path and its
 * bytes. The document's image resources name exactly the paths the pictures are returned under, so
 * once the pairs are packed the layers find their images.
 */
#include "tests/scripts/LayoutSuiteFiles.h"

#include "host/d3d9/Screenshot.h"
#include "tools/zanfile/ZanFileWriter.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ScriptTests {
namespace {

using namespace ZanFixture;

constexpr int kImageSize = 20;
// These ids tie the image resources to the resourceID on each layer and keyframe. The blue image
// is registered, but no layer uses it.
enum ImageId { kRed = 1, kBlue = 2 };

// Fills 20 x 20 opaque pixels, which is 400 pixels of 4 bytes, 1600 bytes of RGBA in all. It
// writes "<name>.png" into scratch and returns the file's bytes. The two calls use different names
// so neither overwrites the other, and a failed write throws.
std::vector<std::uint8_t> PngOf(const std::filesystem::path& scratch, const std::string& name, std::uint8_t r,
                                std::uint8_t g, std::uint8_t b)
{
    Host::RgbaImage image;
    image.width = kImageSize;
    image.height = kImageSize;
    for (int i = 0; i < kImageSize * kImageSize; ++i)
        image.pixels.insert(image.pixels.end(), {r, g, b, 0xFF});
    const std::filesystem::path file = scratch / (name + ".png");
    if (!Host::WritePng(file.string(), image))
        throw std::runtime_error("cannot write " + file.string());
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A layer showing the red image at (x, y) relative to its parent.
Member RedLayer(int id, int parent, const std::string& name, float x, float y, const std::string& script = "")
{
    // The keyframe repeats the layer's position and image, and stays active from frame 0 for 1000
    // frames.
    Member key = MakeMember("KeyFrame", KeyFrameRecord(MakeMember("SpriteLayout", SpriteLayoutRecord()))
                                            .Set(Int("beginFrame", 0))
                                            .Set(Int("activeLength", 1000))
                                            .Set(Float("layerX", x))
                                            .Set(Float("layerY", y))
                                            .Set(Int("resourceID", kRed)));
    // The layer gets its one keyframe, an empty second list and its script record; the script is
    // empty unless given.
    return MakeMember("Layer", LayerRecord({key}, {}, ScriptRecord(script))
                                   .Set(Int("resourceID", kRed))
                                   .Set(Int("layerID", id))
                                   .Set(Int("parentID", parent))
                                   .Set(Str("stName", name))
                                   .Set(Float("dst_x", x))
                                   .Set(Float("dst_y", y)));
}

Member Image(int id, const std::string& name, const std::string& path)
{
    return MakeMember("ImageResource", ImageResourceRecord()
                                           .Set(Int("resourceID", id))
                                           .Set(Str("stName", name))
                                           .Set(Str("stTextureName", path)));
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> LayoutSuiteFiles(const std::filesystem::path& scratch)
{
    // A child's script table has its parent's as delegate; the cursor is top-level.
    const std::vector<Member> layers = {
        RedLayer(1, -1, "a", 100, 100),
        RedLayer(2, -1, "cursor", 300, 100, "function GetEnvTable() { ::ok <- 1; }\nfunction OnCancel() { ::cancel <- 1; }\n"),
        RedLayer(3, -1, "parent", 0, 300),
        RedLayer(4, 3, "child", 50, 0),
    };
    // These texture paths are the same as the archive paths returned below for the two pictures.
    const std::vector<Member> resources = {Image(kRed, "image", "data/test/red.png"),
                                           Image(kBlue, "blue", "data/test/blue.png")};
    Record document = DocumentRecord(
        layers, resources,
        ScriptRecord("function Update() { ::updates <- (\"updates\" in getroottable() ? ::updates : 0) + 1; }\n"));
    // 16 ms a frame, and looping.
    document.Set(Str("stName", "suite")).Set(Int("resolutionMs", 16)).Set(Bool("loop", true));
    document.Set(Int("screenWidth", 1280)).Set(Int("screenHeight", 720));
    // The document is encoded only after all its fields are set.
    return {{"data/test/player.zan", DocumentFile(document)},
            {"data/test/red.png", PngOf(scratch, "red", 0xFF, 0, 0)},
            {"data/test/blue.png", PngOf(scratch, "blue", 0, 0, 0xFF)}};
}

}  // namespace ScriptTests
