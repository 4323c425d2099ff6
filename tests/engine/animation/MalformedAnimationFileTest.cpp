/*
 * Checks that loading a malformed animation file into a set that already holds a good one returns
 * false and leaves the set untouched. SetState snapshots the set's take, layer and mask tables
 * plus the live counts of four layer pools. ExpectRefused loads a seed file, takes a snapshot,
 * loads the bad bytes and compares. The bad files come from a truncation sweep, from writer-built
 * files with out-of-range counts or indices, and from hand-built bytes. Names that leave the
 * folder on disk load but give empty textures.
 */
#include <gtest/gtest.h>

#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/LayerPool.h"
#include "tests/engine/animation/AnimationFixture.h"
#include "tests/engine/animation/AnimationRecipes.h"
#include "tools/animfile/AnimationFileWriter.h"
#include "tools/bytewriter/ByteWriter.h"

namespace EngineTests {
namespace {

using namespace Fixture::Animation;

// What a failed load must leave as it was.
struct SetState {
    std::size_t takes = 0;
    // The pairs hold take pointers, so equality also requires the very same take objects, not just
    // the same ids.
    std::vector<std::pair<std::int32_t, Orrery::Actor2DTakeData*>> table;
    std::size_t layers = 0;
    std::vector<std::int32_t> maskTable;
    std::size_t binders = 0;
    // This is the sum of live objects across the four layer pools; a failed load that allocates
    // layers without freeing them raises it.
    std::size_t pooled = 0;

    static SetState Of(Orrery::AnimationSet2D& set)
    {
        const Orrery::AnimationSetData& d = set.Data();
        return {d.takes.size(),
                d.takeTable,
                d.layers.size(),
                d.maskTable,
                d.maskBinders.size(),
                Orrery::LayerPool<Orrery::SpriteLayerData>::Instance().LiveCount() +
                    Orrery::LayerPool<Orrery::MaskSpriteLayerData>::Instance().LiveCount() +
                    Orrery::LayerPool<Orrery::FXLayerData>::Instance().LiveCount() +
                    Orrery::LayerPool<Orrery::SpriteSourceData>::Instance().LiveCount()};
    }
    bool operator==(const SetState&) const = default;
};

File Seed()
{
    File f;
    f.maskSlots = {{1, 100}};
    f.textures.push_back(NamedTexture("sheet.png"));
    f.takes.push_back(Motion(100, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
    return f;
}

class MalformedAnimationFileTest : public AnimationFixture {
protected:
    // Loads the seed, then bytes as a second file: false, and the set as the seed left it.
    void ExpectRefused(const std::vector<std::uint8_t>& bytes, std::map<std::string, std::vector<std::uint8_t>> files = {})
    {
        // files is a copy, so these entries never reach the caller's map. The seed and bad names
        // overwrite any existing entries, while emplace keeps a sheet.png the caller supplied.
        files["seed.anm"] = WriteAnimationFile(Seed());
        files["bad.anm"] = bytes;
        files.emplace("sheet.png", SheetPng(256, 32, 32, 32));
        const std::string folder = Place(Storage::kDisk, files);
        auto set = NewSet();
        ASSERT_TRUE(set->LoadFile(folder + "seed.anm", nullptr));
        const SetState before = SetState::Of(*set);
        EXPECT_FALSE(set->LoadFile(folder + "bad.anm", nullptr));
        EXPECT_TRUE(SetState::Of(*set) == before);
        // The seed's one mask binder must still be set after the refused load; the state
        // comparison only counts binders and does not look inside them.
        EXPECT_TRUE(static_cast<bool>(*set->Data().maskBinders[0]));
    }
};

TEST_F(MalformedAnimationFileTest, ATruncationAtAnyFieldFailsAndChangesNothing)
{
    const std::vector<std::uint8_t> whole = WriteAnimationFile(RichFile());
    std::map<std::string, std::vector<std::uint8_t>> files = RichFiles();
    files["seed.anm"] = WriteAnimationFile(Seed());
    // The sweep covers every strict prefix, from 0 bytes up to one byte short of the whole file;
    // the whole file itself is left out.
    for (std::size_t length = 0; length < whole.size(); ++length)
        files["cut" + std::to_string(length) + ".anm"] =
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string folder = Place(Storage::kDisk, files);
    auto set = NewSet();
    ASSERT_TRUE(set->LoadFile(folder + "seed.anm", nullptr));
    const SetState before = SetState::Of(*set);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // ASSERT stops at the first length that loads or changes the set, and streams that length
        // into the failure message.
        ASSERT_FALSE(set->LoadFile(folder + "cut" + std::to_string(length) + ".anm", nullptr)) << length;
        ASSERT_TRUE(SetState::Of(*set) == before) << length;
    }
    // rich.anm comes from RichFiles; loading it last shows the same set still accepts a whole file
    // after every refusal.
    EXPECT_TRUE(set->LoadFile(folder + "rich.anm", nullptr));
}

TEST_F(MalformedAnimationFileTest, CountsAndIndicesOutsideTheFileAreRefused)
{
    struct Case {
        const char* what;
        File file;
    };
    std::vector<Case> cases;
    auto base = [] {
        File f;
        f.textures.push_back(NamedTexture("sheet.png"));
        f.takes.push_back(Motion(1, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
        return f;
    };
    {
        File f = base();
        f.takes[0].keyFrames[0].layerCountOverride = 200;  // -56 as a signed byte
        cases.push_back({"layer count above 127", f});
    }
    {
        File f = base();
        // base writes one texture, so index 1 is one past the end.
        f.takes[0].keyFrames[0].sprites[0].texture = 1;
        cases.push_back({"texture index past the table", f});
    }
    {
        File f = base();
        f.takes[0].keyFrames[0].sprites[0].texture = -1;
        cases.push_back({"negative texture index", f});
    }
    {
        File f = base();
        f.effectBinaries = {"a.fxb"};
        f.takes[0].effectLayers.push_back(EffectLayer{1, {}});
        cases.push_back({"effect binary index past the table", f});
    }
    {
        File f = base();
        f.effectBinaries = {"a.fxb"};
        f.takes[0].effectLayers.push_back(EffectLayer{0, {}});
        f.takes[0].keyFrames[0].kinds = {2, 2, 0};
        cases.push_back({"more kind-2 entries than effect layers", f});
    }
    {
        File f = base();
        f.version = 10;
        f.textures[0].name = std::string(128, 'a');
        cases.push_back({"128-byte name without NUL", f});
    }
    {
        File f = base();
        f.textures[0].name = std::string(300, 'a');
        cases.push_back({"composed path of 260 bytes or more", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(WriteAnimationFile(c.file));
    }

    struct RawCase {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Every raw case opens with the bytes 12 and 0, then appends the fields the case is about.
    auto header = [](std::initializer_list<std::uint8_t> rest) {
        std::vector<std::uint8_t> b = {12, 0};
        b.insert(b.end(), rest);
        return b;
    };
    Fixture::ByteWriter hugeKeyFrames;
    // The last field is 0x7FFFFFFF, which is 2147483647 key frames, with no bytes after it.
    hugeKeyFrames.U8(12).U8(0).U16(0).U16(0).I32(1).U8(0).I32(1).U32(0).U8(1).U8(0).I32(0x7FFFFFFF);
    Fixture::ByteWriter negativeBoxes;
    negativeBoxes.U8(12).U8(0).U16(0).U16(0).I32(1).U8(0).I32(1).U32(0).U8(1).U8(0).I32(1);
    // 0xFF here is -1 as a signed byte. The trailing 100 zero bytes keep the refusal from coming
    // merely from running out of data.
    negativeBoxes.U16(1).U8(0).U8(0).Zeros(56).U8(0).U8(0xFF).Zeros(100);
    // Read little-endian, 0xFF 0xFF is -1 as a signed 16-bit value and 0xFE 0xFF is -2. Four 0xFF
    // bytes are -1 as a signed 32-bit value, and 0x10 0 0 0 asks for 16 takes with nothing after
    // it.
    for (const RawCase& c : {RawCase{"negative texture count", header({0xFF, 0xFF})},
                             RawCase{"negative effect count", header({0, 0, 0xFE, 0xFF})},
                             RawCase{"negative take count", header({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
                             RawCase{"more takes than bytes", header({0, 0, 0, 0, 0x10, 0, 0, 0})},
                             RawCase{"more mask slots than bytes", {12, 200, 1, 0, 0, 0, 0}},
                             RawCase{"key frame count beyond the file", hugeKeyFrames.Bytes()},
                             RawCase{"negative box count", negativeBoxes.Bytes()}}) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.bytes);
    }
}

TEST_F(MalformedAnimationFileTest, NamesLeavingTheFolderOnDiskGiveEmptyTextures)
{
    // \x95\x5C is 表, whose second byte is a backslash: the backslashes after it still separate.
    for (const char* name : {"../sheet.png", "/etc/passwd", "a/../../sheet.png", "C:\\sheet.png", "..\\sheet.png",
                             "\\sheet.png", "\x95\x5C\\..\\..\\sheet.png"}) {
        SCOPED_TRACE(name);
        File f;
        f.textures.push_back(NamedTexture(name));
        f.takes.push_back(Motion(1, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
        // The sheet sits in the folder root while the animation file is in sub, so a name like
        // ../sheet.png would find a real file if it were followed; a null resource shows it was
        // not.
        const std::string folder =
            Place(Storage::kDisk, {{"sub/a.anm", WriteAnimationFile(f)}, {"sheet.png", SheetPng(64, 32, 32, 32)}});
        auto set = NewSet();
        // The load itself still succeeds: an escaping name costs only its texture, not the whole
        // file.
        ASSERT_TRUE(set->LoadFile(folder + "sub/a.anm", nullptr));
        auto* layer = static_cast<Orrery::SpriteLayerData*>(set->FindTake(1)->keyFrames[0].layers[0]);
        EXPECT_EQ(layer->sprite.GetTexture()->resource->Get(), nullptr);
    }
}

// A folder named ソ.. (83 5C 2E 2E in code page 932) holds no ".." component: its 0x5C is the
// second byte of ソ.
TEST_F(MalformedAnimationFileTest, ATwoByteCharacterBeforeDotsStaysInTheFolder)
{
    File f;
    f.textures.push_back(NamedTexture("\x83\x5C..\\sheet.png"));
    f.takes.push_back(Motion(1, {Frame(1, {0}, {Cell(0, 0, 32, 32)})}));
    const std::string folder = Place(Storage::kDisk, {{"sub/a.anm", WriteAnimationFile(f)},
                                                      {"sub/\u30BD../sheet.png", SheetPng(64, 32, 32, 32)}});
    auto set = NewSet();
    ASSERT_TRUE(set->LoadFile(folder + "sub/a.anm", nullptr));
    auto* layer = static_cast<Orrery::SpriteLayerData*>(set->FindTake(1)->keyFrames[0].layers[0]);
    // Unlike the names in the test above, this one resolves: the texture at sub/ソ../sheet.png was
    // found, so its resource is non-null.
    EXPECT_NE(layer->sprite.GetTexture()->resource->Get(), nullptr);
}

}  // namespace
}  // namespace EngineTests
