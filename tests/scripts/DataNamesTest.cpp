// Names of data files in code page 932 whose second byte is 0x5C (表 95 5C, ソ 83 5C, 能 94 5C)
// beside plain and other two-byte names, on every reader that takes a data name: the layout
// library's CSV class and the engine's CSV loader in one run, a document with its external
// scripts and its picture drawn, and a document that nests a document and names a chip file
// in a folder of such a name. Loose files (written under their UTF-8 names) and the same
// files packed by the archive tool both answer.

#include "core/script/ScriptErrorLog.h"
#include "host/d3d9/Screenshot.h"
#include "host/text/TextCodec.h"
#include "tests/scripts/ScriptTestMachine.h"
#include "tests/support/PackedFolder.h"
#include "tools/chipfile/ChipFileWriter.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/document/ZanFileResource.h"
#include "zan/view/chip/ChipResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace ScriptTests {
namespace {

namespace fs = std::filesystem;
using namespace ZanFixture;

struct NameCase {
    const char* label;
    std::string stem;  // code page 932
};

constexpr int kPictureSize = 20;
// The layer's place; the script reads the picture's colour at (110, 110).
constexpr int kLayerX = 100;
constexpr int kLayerY = 100;

// Runs with the name of the data folder as PATH ("data/" and the stem, in code page 932) and
// says what every reader did.
constexpr char kCheckScript[] = R"(
local failures = [];
local function Expect(what, actual, expected) {
    if (actual != expected)
        failures.append(what + ": expected " + expected + ", got " + actual);
}
local csv = libzan.CSV();
Expect("libzan.CSV().Load", csv.Load(PATH + ".csv"), true);
Expect("its cell", csv.Get(1, 2), "cell");
local rows = [];
Expect("orrery.LoadCSVtoArray", orrery.LoadCSVtoArray(PATH + ".csv", rows), true);
Expect("its rows", rows.len(), 1);
if (rows.len() == 1)
    Expect("its cell", "name" in rows[0] ? rows[0].name : null, "cell");

local doc = null;
try {
    doc = libzan.LoadZan(PATH + ".zan");
} catch (error) {
    failures.append("libzan.LoadZan: " + error);
}
Expect("libzan.LoadZan", doc != null, true);
if (doc != null) {
    Expect("BeginStage", doc.pl.BeginStage(0), 0);
    Tick();
    Frame();
    Expect("the document's external script ran", "globalRan" in getroottable(), true);
    Expect("the layer's external script ran", "layerRan" in getroottable(), true);
    Expect("the picture drawn", PixelAt(110, 110), 0xFF00FF00);
    doc.pl.EndStage();
    libzan.ClearZan();
}
if (failures.len() > 0)
    throw failures.reduce(@(a, b) a + "; " + b);
)";

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> GreenPng(const fs::path& scratch)
{
    Host::RgbaImage image;
    image.width = kPictureSize;
    image.height = kPictureSize;
    for (int i = 0; i < kPictureSize * kPictureSize; ++i)
        image.pixels.insert(image.pixels.end(), {0, 0xFF, 0, 0xFF});
    const fs::path file = scratch / "green.png";
    if (!Host::WritePng(file.string(), image))
        throw std::runtime_error("cannot write " + file.string());
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A layer of the given name showing image 1 at (kLayerX, kLayerY).
Member PictureLayer(const std::string& name)
{
    Member key = MakeMember("KeyFrame", KeyFrameRecord(MakeMember("SpriteLayout", SpriteLayoutRecord()))
                                            .Set(Int("beginFrame", 0))
                                            .Set(Int("activeLength", 1000))
                                            .Set(Float("layerX", kLayerX))
                                            .Set(Float("layerY", kLayerY))
                                            .Set(Int("resourceID", 1)));
    return MakeMember("Layer", LayerRecord({key})
                                   .Set(Int("resourceID", 1))
                                   .Set(Int("layerID", 1))
                                   .Set(Int("parentID", -1))
                                   .Set(Str("stName", name))
                                   .Set(Float("dst_x", kLayerX))
                                   .Set(Float("dst_y", kLayerY)));
}

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class DataNamesTest : public ::testing::TestWithParam<NameCase> {
protected:
    // Writes a file under the UTF-8 spelling of its code page 932 name, as the disk holds it.
    void Write(const std::string& cp932Name, const std::vector<std::uint8_t>& bytes)
    {
        const fs::path path = tree_ / fs::path(Host::Cp932ToUtf8(cp932Name));
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    void SetPath(HSQUIRRELVM vm, const std::string& path)
    {
        sq_pushroottable(vm);
        sq_pushstring(vm, "PATH", -1);
        sq_pushstring(vm, path.c_str(), static_cast<SQInteger>(path.size()));
        sq_newslot(vm, -3, SQFalse);
        sq_pop(vm, 1);
    }

    fs::path tree_;
};

TEST_P(DataNamesTest, EveryReaderFindsTheFile)
{
    // The game's own folder has a two-byte name too (表 in UTF-8 on the disk): full paths made of
    // the current folder and a name are code page 932 throughout.
    const fs::path root = fs::temp_directory_path() / ("vireo-data-names-" + std::to_string(::getpid())) / "\u8868";
    fs::remove_all(root.parent_path());
    // Back to the test's folder and nothing left behind, however the test ends.
    struct Cleanup {
        fs::path folder = fs::current_path();
        fs::path made;
        ~Cleanup()
        {
            fs::current_path(folder);
            std::error_code ignored;
            fs::remove_all(made, ignored);
        }
    } cleanup{fs::current_path(), root.parent_path()};
    tree_ = root / "tree";
    fs::create_directories(tree_);

    const std::string stem = GetParam().stem;
    const std::string path = "data/" + stem;
    const std::string folder = path + "/";
    Write(path + ".csv", BytesOf("key,name\r\ntype,s\r\n1,cell\r\n"));
    Write(path + ".zan",
          DocumentFile(DocumentRecord({PictureLayer(stem)},
                                      {MakeMember("ImageResource", ImageResourceRecord()
                                                                       .Set(Int("resourceID", 1))
                                                                       .Set(Str("stName", "image"))
                                                                       .Set(Str("stTextureName", folder + stem + ".png")))})
                           .Set(Bool("use_external_script", true))
                           .Set(Int("screenWidth", 1280))
                           .Set(Int("screenHeight", 720))
                           .Set(Int("resolutionMs", 16))));
    Write(path + ".global.nut", BytesOf("::globalRan <- 1;\n"));
    Write(path + "." + stem + ".nut", BytesOf("::layerRan <- 1;\n"));
    Write(folder + stem + ".png", GreenPng(root));

    // A plain document nesting a document and naming a chip file in the folder of that name.
    const std::string nestedScript = "nested <- 1;\n";
    Write(folder + stem + ".zan", DocumentFile(DocumentRecord()
                                                   .Set(Bool("use_external_script", true))
                                                   .Set(Int("screenWidth", 8))
                                                   .Set(Int("screenHeight", 8))));
    Write(folder + stem + ".global.nut", BytesOf(nestedScript));
    ChipFixture::File sheet;
    ChipFixture::Chip chip;
    chip.chipID = 1;
    chip.height = 9;
    sheet.chips.push_back(chip);
    Write(folder + stem + ".chip", sheet.Bytes());
    Write("data/outer.zan",
          DocumentFile(DocumentRecord({}, {MakeMember("ZanFileResource",
                                                      NestedDocumentRecord(DescriptorRecord(folder + stem, "zan", 0))),
                                           MakeMember("ChipResource", ChipResourceRecord(folder + stem + ".chip", 1))})));

    const fs::path checkScript = root / "check.nut";
    std::ofstream(checkScript) << kCheckScript;

    // Each run on a machine of its own, in the tree's folder, as a game runs in its own.
    auto check = [&] {
        ScriptTestMachine::Kind kind;
        kind.layouts = true;
        kind.archives = false;
        ScriptTestMachine machine(kind);
        fs::current_path(tree_);
        SetPath(machine.vm(), path);
        const std::string failure = machine.RunFile(checkScript);
        EXPECT_EQ(failure, "");

        testing::internal::CaptureStderr();
        Zan::ZanData outer;
        const bool loaded = outer.LoadFile("data/outer.zan", false) && outer.SetBasePath(nullptr, false);
        Orrery::FlushScriptErrors();
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loaded) << reported;
        EXPECT_FALSE(outer.LoadRefused()) << reported;
        ASSERT_EQ(outer.resources.size(), 2u);
        auto* nested = dynamic_cast<Zan::ZanFileResource*>(outer.resources[0].get());
        ASSERT_NE(nested, nullptr);
        EXPECT_TRUE(nested->info.document) << "the nested document";
        if (nested->info.document) {
            std::string text;
            nested->info.document->script.GetText(text);
            EXPECT_EQ(text, nestedScript) << "the nested document's external script";
        }
        auto* chips = dynamic_cast<Zan::ChipResource*>(outer.resources[1].get());
        ASSERT_NE(chips, nullptr);
        const Zan::ChipInfo* found = chips->GetChipInfo(1);
        EXPECT_NE(found, nullptr) << "the chip file";
        if (found != nullptr) {
            EXPECT_EQ(found->height, 9);
        }
    };
    {
        SCOPED_TRACE("loose");
        check();
    }
    {
        // The same files packed, the loose copies gone, so only the archive can answer. It lies
        // beside them, as a game's does, so that full paths find its members.
        // Opened by a relative name, which needs no conversion.
        fs::current_path(tree_);
        TestSupport::PackedFolder packed(tree_, "names.pak");
        ASSERT_EQ(packed.Error(), "");
        fs::remove_all(tree_ / "data");
        const TestSupport::PackedFolder::Published published(packed);
        SCOPED_TRACE("packed");
        check();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, DataNamesTest,
                         ::testing::Values(NameCase{"Hyou", "\x95\x5C"}, NameCase{"So", "\x83\x5C"},
                                           NameCase{"Nou", "\x94\x5C"}, NameCase{"A", "\x82\xA0"},
                                           NameCase{"Ab", "ab"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace ScriptTests
