// A palette that does not load, named by a script to a 2D animation set: the load goes on and
// answers true, the pictures keep their own colours (by name and cut as a rectangle), and
// standard error says why. The damaged forms are made here from a good packed palette; the BMP
// and PNG forms by ImageMagick.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

#include "core/files/LittleEndian.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/IndexedSheet.h"
#include "tools/gxbm/PackedImageWriter.h"

namespace EngineTests {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where a packed palette states its stream's length, and where the stream starts.
constexpr std::size_t kLengthAt = 5;
// The packed stream begins right after the 4-byte tag, the one byte that follows it and the 4-byte
// stated length, so a file cut before this point ends inside its header.
constexpr std::size_t kStreamAt = 9;
// The palette tables come to 512 + 1024 = 1536 bytes once inflated, the figure that several of the
// expected reasons quote.
constexpr std::size_t kTableBytes = 256 * 2 + 256 * 4;

// One palette file of a form, and the start of the reason it is refused with.
struct PaletteFile {
    // The file is written into the test folder under this name, and the script loads it by the
    // same name.
    std::string name;
    Bytes bytes;
    // The message is searched for as a substring of standard error, so only a leading part of the
    // reason needs to match.
    std::string reason;
};

// Overwrites the stated stream length in a copy of the file and leaves every other byte as it was.
Bytes WithLength(Bytes file, std::uint32_t length)
{
    GX4::StoreU32(&file[kLengthAt], length);
    return file;
}

// Builds a palette file around tables of any size: the tag, the fixed header byte and a stated
// length that matches the packed stream exactly. A reader therefore sees a valid framing, and only
// the inflated size can be wrong.
Bytes WithStreamOf(const Bytes& tables)
{
    const Bytes stream = Fixture::Pack(tables);
    Bytes file = {'G', 'X', 'P', 'A', 16, 0, 0, 0, 0};
    file.insert(file.end(), stream.begin(), stream.end());
    return WithLength(file, static_cast<std::uint32_t>(stream.size()));
}

// Adds bytes after the stream and raises the stated length by the same count, so the extra bytes
// sit inside the stated length rather than trailing past it.
Bytes Appended(Bytes file, const Bytes& more)
{
    file.insert(file.end(), more.begin(), more.end());
    return WithLength(file, GX4::LoadU32(&file[kLengthAt]) + static_cast<std::uint32_t>(more.size()));
}

// A file ImageMagick writes (a 4 x 4 blue picture of the given type and form).
Bytes ByImageMagick(const std::string& form)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("refused-palette-" + std::to_string(::getpid()));
    const std::string command = "convert -size 4x4 xc:blue -type TrueColor " + form + ":" + path.string();
    // A nonzero status from the shell or from convert throws, so a machine without ImageMagick
    // fails this case loudly instead of loading an empty file.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ImageMagick did not write " + form);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

struct DamagedPaletteForm {
    const char* name;
    std::vector<PaletteFile> (*files)(const Bytes& good);
};

// Each form yields one or more damaged palettes built from the good red palette, and the test
// loads every one of them.
const DamagedPaletteForm kForms[] = {
    {"every_cut",
     [](const Bytes& good) {
         std::vector<PaletteFile> files;
         const std::uint32_t stated = GX4::LoadU32(&good[kLengthAt]);
         // Every prefix from 0 bytes up to one byte short of the whole file is tried.
         for (std::size_t kept = 0; kept < good.size(); ++kept) {
             // The reason depends on how far the cut reaches: below 4 bytes even the tag is
             // incomplete; below 9 bytes the cut falls inside the header; past that, a file cut at
             // 12 bytes reports 12 - 9 = 3 of the stated bytes.
             std::string reason = kept < 4   ? "not a palette: neither a packed palette, a BMP nor a PNG"
                                  : kept < kStreamAt ? "cut short: it ends inside its header"
                                                     : "cut short: the file holds " + std::to_string(kept - kStreamAt) +
                                                           " of the " + std::to_string(stated) +
                                                           " bytes of its packed palette";
             files.push_back({"cut-" + std::to_string(kept), Bytes(good.begin(), good.begin() + kept), reason});
         }
         return files;
     }},
    {"stated_size_0",
     [](const Bytes& good) {
         // A stated length of 0 passes the size check but leaves no room for the 1536 bytes of
         // tables.
         return std::vector<PaletteFile>{{"size-0", WithLength(good, 0),
                                          "damaged: its stated 1536 bytes are more than its 0 compressed bytes can hold"}};
     }},
    {"stated_size_FFFFFFFF",
     [](const Bytes& good) {
         // The largest 32-bit length can never be met, so the reason counts the bytes actually
         // present after the header.
         return std::vector<PaletteFile>{
             {"size-max", WithLength(good, 0xFFFFFFFFu),
              "cut short: the file holds " + std::to_string(good.size() - kStreamAt) +
                  " of the 4294967295 bytes of its packed palette"}};
     }},
    {"garbage_inside_the_stated_length",
     [](const Bytes& good) {
         // Five bytes after a complete stream, counted inside the stated length, are treated as
         // damage rather than ignored.
         return std::vector<PaletteFile>{{"garbage", Appended(good, {1, 2, 3, 4, 5}),
                                          "damaged: 5 bytes follow the end of its stream of palette"}};
     }},
    {"two_streams",
     [](const Bytes& good) {
         // A whole second valid stream of 1536 bytes of 9s is appended. The reason quotes its
         // packed size, not its inflated size.
         const Bytes second = Fixture::Pack(Bytes(kTableBytes, 9));
         return std::vector<PaletteFile>{
             {"two-streams", Appended(good, second),
              "damaged: " + std::to_string(second.size()) + " bytes follow the end of its stream of palette"}};
     }},
    {"short_and_long_tables",
     [](const Bytes&) {
         // Each entry is properly framed but inflates to a different size. Short tables break off
         // at their own length, while tables longer than 1536 bytes and empty tables both fail the
         // stated-size check.
         return std::vector<PaletteFile>{
             {"tables-1535", WithStreamOf(Bytes(kTableBytes - 1, 7)), "cut short: its stream breaks off after 1535"},
             {"tables-100", WithStreamOf(Bytes(100, 7)), "cut short: its stream breaks off after 100"},
             {"tables-1537", WithStreamOf(Bytes(kTableBytes + 1, 7)),
              "damaged: its stream does not inflate to its stated 1536 bytes of palette"},
             {"tables-empty", WithStreamOf({}), "damaged: its stream does not inflate to its stated 1536 bytes"}};
     }},
    {"stream_damaged",
     [](const Bytes& good) {
         // XOR with 0x5A is applied to every third byte, starting two bytes into the stream, which
         // corrupts the stream but keeps its framing. Only the word "damaged" is checked, since
         // the detail depends on where inflation fails.
         Bytes file = good;
         for (std::size_t i = kStreamAt + 2; i < file.size(); i += 3)
             file[i] ^= 0x5A;
         return std::vector<PaletteFile>{{"stream-damaged", file, "damaged"}};
     }},
    {"other_files",
     [](const Bytes&) {
         // These files are not packed palettes at all: true-colour BMP and PNG files have no
         // 256-colour table, and plain text matches no known format.
         return std::vector<PaletteFile>{
             {"true-colour.bmp", ByImageMagick("BMP3"),
              "a 24-bit BMP has no palette of 256 colours (a palette is read from an 8-bit BMP)"},
             {"true-colour.png", ByImageMagick("PNG24"),
              "a PNG of 24 bits a pixel has no palette of 256 colours (a palette is read from a PNG of 8 bits a "
              "pixel)"},
             {"words.txt", Bytes{'r', 'e', 'd', '\n'}, "not a palette: neither a packed palette, a BMP nor a PNG"}};
     }},
};

// The base fixture shared by both the table-driven test and the property test.
class RefusedPaletteTest : public AnimationFixture {
protected:
    // Shows one motion of the script's "set", renders a frame and counts the read-back pixels that
    // lie near `colour`.
    int ShownNear(int motion, std::uint32_t colour)
    {
        Run(ShowScript("set", motion));
        Engine().Frame();
        return CountNear(ReadBack(), colour);
    }
};

// Each parameter pairs one damaged form with one storage, so every form is tried both as loose
// files and from an archive.
class DamagedPaletteTest : public RefusedPaletteTest,
                           public ::testing::WithParamInterface<std::tuple<DamagedPaletteForm, Storage>> {};

TEST_P(DamagedPaletteTest, TheSetLoadsInItsOwnColoursAndSaysWhy)
{
    std::map<std::string, Bytes> files = IndexedSheetFiles();
    // The good palette to damage is the red palette from the indexed sheet files, and every
    // damaged variant sits beside it in the same folder.
    const std::vector<PaletteFile> palettes = std::get<0>(GetParam()).files(files.at("red.gxpa"));
    for (const PaletteFile& palette : palettes)
        files[palette.name] = palette.bytes;
    const std::string folder = Place(std::get<1>(GetParam()), files);
    Run(SceneScript(folder));

    const int screen = EngineHarness::kWidth * EngineHarness::kHeight;
    // Each damaged palette gets a fresh set and a fresh capture of standard error, so one message
    // can never satisfy another case.
    for (const PaletteFile& palette : palettes) {
        SCOPED_TRACE(palette.name);
        ::testing::internal::CaptureStderr();
        Run("set <- orrery.AnimationSet2D(); loaded <- set.Load(" + Quoted(folder + "sheet.anm") + ", " +
            Quoted(folder + palette.name) + ");");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // The load still answers true: a refused palette only drops the recolouring.
        EXPECT_TRUE(Engine().Evaluate("loaded").Cast<bool>());
        const std::string said = "vireo: loading the palette \"" + folder + palette.name + "\" failed: " + palette.reason;
        EXPECT_NE(errors.find(said), std::string::npos) << errors;
        // Blue across the whole screen, for both the named sheet and its cut rectangle, shows the
        // pictures kept their own colours instead of taking the red palette's.
        EXPECT_EQ(ShownNear(kNamedMotion, kSheetBlue), screen);
        EXPECT_EQ(ShownNear(kCutMotion, kSheetBlue), screen);
    }
}

// Test names join each form's name with its storage name.
INSTANTIATE_TEST_SUITE_P(Forms, DamagedPaletteTest,
                         ::testing::Combine(::testing::ValuesIn(kForms),
                                            ::testing::Values(Storage::kDisk, Storage::kArchive)),
                         [](const ::testing::TestParamInfo<std::tuple<DamagedPaletteForm, Storage>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    StorageName(std::get<1>(info.param));
                         });

// A take made from a property naming a palette that does not load: made in the picture's own
// colours, with why said; a missing palette file is said too.
TEST_F(RefusedPaletteTest, APropertysPaletteThatDoesNotLoadIsSaid)
{
    std::map<std::string, Bytes> files = IndexedSheetFiles();
    // Dropping the last byte leaves a palette that is cut short.
    files["cut.gxpa"] = Bytes(files.at("red.gxpa").begin(), files.at("red.gxpa").end() - 1);
    const std::string folder = Place(Storage::kDisk, files);
    Run(SceneScript(folder));
    // One palette that is present but damaged and one file that does not exist; both must be
    // reported, each with its own reason.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"cut.gxpa", "cut short: the file holds"}, {"absent.gxpa", "it does not open, or cannot be read whole"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        // Builds a take from a property rather than from an animation file. The property names the
        // sheet, the palette under test, a full-screen size and frame 1.
        Run("set <- orrery.AnimationSet2D(); p <- orrery.Animation2DProperty(); p.texture_name = " +
            Quoted(folder + "sheet.png") + "; p.palette_name = " + Quoted(folder + c.name) +
            "; p.width = " + std::to_string(EngineHarness::kWidth) + "; p.height = " +
            std::to_string(EngineHarness::kHeight) + "; p.frame = 1; made <- set.Create(p);");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Engine().Evaluate("made").Cast<bool>());
        EXPECT_NE(errors.find("vireo: loading the palette \"" + folder + c.name + "\" failed: " + c.reason),
                  std::string::npos)
            << errors;
        // Motion 0 is the take just made, drawn in the sheet's own blue over the whole screen.
        EXPECT_EQ(ShownNear(0, kSheetBlue), EngineHarness::kWidth * EngineHarness::kHeight);
    }
}

}  // namespace
}  // namespace EngineTests
