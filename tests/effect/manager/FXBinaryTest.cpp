/*
 * Tests FXBinary, the loaded form of an effect file, first against a recording manager and then
 * through the real FX manager. The load tests set up the runtime's heap and vertex services in a
 * fixture and check which resource names a load asks the manager for. Those names are relative to
 * the base folder, which sits two levels above the file. The manager tests check several things:
 * one path maps to one shared binary only while someone holds it; referenced effects are loaded
 * and registered by name; reference cycles stop; names that leave their folder are refused; and
 * loads work from an archive and from two threads at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/effect/support/RecordingFX.h"
#include "core/files/PackageFileSystem.h"
#include "effect/manager/FX.h"
#include "effect/manager/FXBinary.h"
#include "effect/runtime/Environment.h"
#include "effect/runtime/HashInterface.h"
#include "tests/platform/graphics/GraphicsFixture.h"
#include "tools/bytewriter/ByteWriter.h"
#include "tools/bytewriter/ScratchFolder.h"
#include "tools/fxbfile/FxbRecipes.h"
#include "tools/fxruntime/RuntimeHarness.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

namespace Orrery {
namespace {

namespace Fxb = Fixture::Fxb;
using Testing::RecordingFX;

// Builds on OneQuad so that every name list the loader walks has an entry: two textures and the
// model texture give three textures in all, one model and one referenced effect.
Fxb::File Burst()
{
    Fxb::File file = Fxb::OneQuad();
    file.textures = {u"spark", u"glow"};
    file.models = {u"rock"};
    file.modelTextures = {u"rockskin"};
    file.effects = {u"smoke"};
    return file;
}

class FXBinaryLoadTest : public ::testing::Test {
protected:
    // A load builds an instance to see that one can be built: the runtime's services are in place.
    Fixture::Fx::HeapAllocator heap_;
    Fixture::Fx::RamVertexManager vertices_{1, 65536};
    // Members are built in declaration order, so the heap and vertex manager exist before the
    // environment scope takes their addresses, and they outlive it on destruction.
    Fixture::Fx::EnvironmentScope runtime_{{.allocator = &heap_, .vertexManager = &vertices_}};

    // Creates the nested parent folders before writing, and returns the written path, which is the
    // one the tests load.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(scratch_.Path(name)).parent_path());
        return scratch_.Write(name, bytes);
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-binary"};
};

// The base is the folder above the file's own folder, with a forward slash appended, and either
// separator counts. A path with fewer than two folders gives an empty base. For example,
// effects\\fire\\fxsln\\burst.fxb drops burst.fxb and fxsln\\, then keeps effects\\fire plus "/".
TEST(FXBinaryBaseTest, TheBaseIsTheParentOfTheParent)
{
    const struct {
        const char16_t* path;
        const char16_t* base;
    } cases[] = {
        {u"effects/fire/fxsln/burst.fxb", u"effects/fire/"},
        {u"effects\\fire\\fxsln\\burst.fxb", u"effects\\fire/"},
        {u"fire/fxsln\\burst.fxb", u"fire/"},
        {u"fxsln/burst.fxb", u""},
        {u"burst.fxb", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FXBinary::BaseFolder(c.path), c.base);
    }
}

// Names are asked for in list order: textures, model textures, models, referenced effects.
TEST_F(FXBinaryLoadTest, NamesAreLoadedFromTheBaseFolderInOrder)
{
    const std::string path = Write("effects/fire/fxsln/burst.fxb", Fxb::Write(Burst()).bytes);
    // The expected base is the written path less its last two parts, keeping the slash that
    // precedes fxsln.
    const std::u16string base(path.begin(), path.end() - std::string("fxsln/burst.fxb").size());
    auto fx = std::make_shared<RecordingFX>();
    FXBinary binary;
    ASSERT_TRUE(binary.Load(path, fx));
    // Texture names resolve under base/texture/, model textures and models under base/model/, and
    // referenced effects under base/fxsln/ without the .fxb suffix.
    EXPECT_EQ(fx->calls, (std::vector<std::u16string>{
                             u"texture " + base + u"texture/spark",
                             u"texture " + base + u"texture/glow",
                             u"texture " + base + u"model/rockskin",
                             u"model " + base + u"model/rock",
                             u"binary " + base + u"fxsln/smoke",
                         }));
    EXPECT_EQ(binary.GetManager()->get(), fx.get());
    EXPECT_FALSE(binary.IsLoading());
    ASSERT_NE(binary.GetImage(), nullptr);
    // A successful load leaves its image relocated.
    EXPECT_TRUE(binary.GetImage()->RelocatedFlag());
    // The one referenced effect keeps its slot even though the entry is null here.
    EXPECT_EQ(binary.ReferencedEffects().size(), 1u);
    EXPECT_EQ(binary.ReferencedEffects()[0], nullptr);
}

TEST_F(FXBinaryLoadTest, AShortFolderGivesAnEmptyBase)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    // Relative paths resolve against the scratch folder while it is the working folder; the
    // previous folder is restored afterwards.
    std::filesystem::current_path(scratch_.Path(""));
    Write("fxsln/burst.fxb", Fxb::Write(Burst()).bytes);
    Write("burst.fxb", Fxb::Write(Burst()).bytes);
    for (const char* path : {"fxsln/burst.fxb", "burst.fxb"}) {
        auto fx = std::make_shared<RecordingFX>();
        FXBinary binary;
        EXPECT_TRUE(binary.Load(path, fx)) << path;
        ASSERT_FALSE(fx->calls.empty()) << path;
        // With an empty base, the first texture name is just texture/spark.
        EXPECT_EQ(fx->calls.front(), u"texture texture/spark") << path;
    }
    std::filesystem::current_path(previous);
}

// Each hostile file is refused and keeps no image; one the container refuses asks nothing of
// the manager.
TEST_F(FXBinaryLoadTest, InvalidFilesFailTheLoad)
{
    for (const Fxb::Recipe& recipe : Fxb::Recipes()) {
        if (recipe.valid) {
            continue;
        }
        const std::string path = Write("hostile/fxsln/" + recipe.name + ".fxb", recipe.make());
        auto fx = std::make_shared<RecordingFX>();
        FXBinary binary;
        EXPECT_FALSE(binary.Load(path, fx)) << recipe.name;
        // The same bytes are relocated directly. When relocation alone refuses them, the load must
        // fail before any name reaches the manager. Files that relocate but fail later may already
        // have asked for names, so they are not checked for calls.
        pfx::fxsln::Image image(recipe.make());
        if (!image.Relocate()) {
            EXPECT_TRUE(fx->calls.empty()) << recipe.name;
        }
        EXPECT_EQ(binary.GetImage(), nullptr) << recipe.name;
    }
    // A path with no file behind it also fails.
    FXBinary missing;
    EXPECT_FALSE(missing.Load(scratch_.Path("none.fxb"), std::make_shared<RecordingFX>()));
}

// The real manager over files on disk and in an archive.
class FXBinaryManagerTest : public GX4::Testing::GraphicsFixture {
protected:
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        // Creates the real manager on the fixture's graphics device.
        fx_ = std::static_pointer_cast<FX>(FX::Create());
        ASSERT_TRUE(fx_->Initialize(graphics_, false));
    }
    void TearDown() override
    {
        // Uninstalls any package file system the archive test set, so later tests read from disk
        // again.
        GX4::SetPackageFileSystem(nullptr);
        fx_.reset();
        GraphicsFixture::TearDown();
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(scratch_.Path(name)).parent_path());
        return scratch_.Write(name, bytes);
    }

    Fixture::ScratchFolder scratch_{std::string(VIREO_BINARY_DIR) + "/test-scratch/fx-binary-manager"};
    std::shared_ptr<FX> fx_;
};

// A one-quad file that references a single effect by the given name.
Fxb::File Naming(const std::u16string& other)
{
    Fxb::File file = Fxb::OneQuad();
    file.effects = {other};
    return file;
}

TEST_F(FXBinaryManagerTest, OnePathGivesOneBinaryWhileItLives)
{
    const std::string path = Write("effects/fire/fxsln/burst.fxb", Fxb::Write(Fxb::OneQuad()).bytes);
    std::shared_ptr<IFXBinary> first = fx_->LoadBinary(path);
    ASSERT_NE(first, nullptr);
    // While the first binary is held, loading the same path returns the very same object.
    EXPECT_EQ(fx_->LoadBinary(path), first);
    std::weak_ptr<IFXBinary> gone = first;
    first.reset();
    // The manager keeps no strong reference of its own: dropping the only holder frees the binary.
    EXPECT_TRUE(gone.expired());
    // Read again: a changed file shows.
    Write("effects/fire/fxsln/burst.fxb", Fxb::Write(Burst()).bytes);
    // Because the old binary is gone, this load reads the rewritten file, whose textures number
    // three.
    const std::shared_ptr<IFXBinary> again = fx_->LoadBinary(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<FXBinary&>(*again).Textures().size(), 3u);
    // A missing file gives a null binary rather than an empty one.
    EXPECT_EQ(fx_->LoadBinary(scratch_.Path("effects/fire/fxsln/none.fxb")), nullptr);
}

TEST_F(FXBinaryManagerTest, AReferencedEffectIsRegisteredUnderItsNameWhileItLives)
{
    Write("effects/fire/fxsln/burst.fxb", Fxb::Write(Naming(u"smoke")).bytes);
    Write("effects/fire/fxsln/smoke.fxb", Fxb::Write(Fxb::OneQuad()).bytes);
    pfx::HashInterface& names = *pfx::Environment::Get().effectNames;
    std::shared_ptr<IFXBinary> burst = fx_->LoadBinary(scratch_.Path("effects/fire/fxsln/burst.fxb"));
    ASSERT_NE(burst, nullptr);
    const auto& referenced = static_cast<FXBinary&>(*burst).ReferencedEffects();
    ASSERT_EQ(referenced.size(), 1u);
    ASSERT_NE(referenced[0], nullptr);
    // The name maps to the address of the referenced binary.
    EXPECT_EQ(names.Find(u"smoke", 0), reinterpret_cast<std::uintptr_t>(referenced[0].get()));
    burst.reset();
    // Releasing the parent releases the child, and its name then leaves the table.
    EXPECT_FALSE(names.Contains(u"smoke"));
}

TEST_F(FXBinaryManagerTest, ACycleOfReferencesEndsInANullEntry)
{
    Write("fx/fxsln/a.fxb", Fxb::Write(Naming(u"b")).bytes);
    Write("fx/fxsln/b.fxb", Fxb::Write(Naming(u"a")).bytes);
    std::shared_ptr<IFXBinary> a = fx_->LoadBinary(scratch_.Path("fx/fxsln/a.fxb"));
    ASSERT_NE(a, nullptr);
    int depth = 0;
    const FXBinary* binary = static_cast<FXBinary*>(a.get());
    // Follows the first reference from a, then b, then a and so on. Each level is a distinct
    // binary, or this loop would never end.
    while (binary && !binary->ReferencedEffects().empty() && binary->ReferencedEffects()[0]) {
        binary = static_cast<const FXBinary*>(binary->ReferencedEffects()[0].get());
        ++depth;
    }
    // The chain stops with a null entry after exactly 16 references.
    EXPECT_EQ(depth, 16);
    a.reset();
    // Every level hangs off a, so dropping it removes both names.
    EXPECT_FALSE(pfx::Environment::Get().effectNames->Contains(u"a"));
    EXPECT_FALSE(pfx::Environment::Get().effectNames->Contains(u"b"));
}

// The yen sign is a backslash once the name is in code page 932, as the disk reads it.
TEST_F(FXBinaryManagerTest, NamesThatLeaveTheirFolderAreRefusedOnDisk)
{
    Write("outside.fxb", Fxb::Write(Fxb::OneQuad()).bytes);
    // Each form points two folders up from fxsln to outside.fxb, which does exist. The parent
    // still loads, but its reference slot stays null.
    for (const std::u16string name : {u"../../outside", u"..\\..\\outside", u"..\u00A5..\u00A5outside"}) {
        Write("fx/fxsln/escape.fxb", Fxb::Write(Naming(name)).bytes);
        std::shared_ptr<IFXBinary> escape = fx_->LoadBinary(scratch_.Path("fx/fxsln/escape.fxb"));
        ASSERT_NE(escape, nullptr);
        // The length is streamed in place of the name, since a char16_t string is not printed by
        // the stream.
        EXPECT_EQ(static_cast<FXBinary&>(*escape).ReferencedEffects()[0], nullptr) << name.size();
    }
}

// Names whose code page 932 form has 0x5C as a second byte (表, ソ, 能) are found beside plain
// and other two-byte names; the disk holds them in UTF-8.
TEST_F(FXBinaryManagerTest, ReferencedNamesOfTwoByteCharactersAreFound)
{
    const struct {
        const char16_t* name;
        const char* utf8;
    } cases[] = {{u"\u8868", "\u8868"}, {u"\u30BD", "\u30BD"}, {u"\u80FD", "\u80FD"}, {u"\u3042", "\u3042"}, {u"ab", "ab"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Each target is written under its UTF-8 name, and naming.fxb is rewritten each round to
        // point at that target.
        Write("fx/fxsln/" + std::string(c.utf8) + ".fxb", Fxb::Write(Fxb::OneQuad()).bytes);
        Write("fx/fxsln/naming.fxb", Fxb::Write(Naming(c.name)).bytes);
        std::shared_ptr<IFXBinary> naming = fx_->LoadBinary(scratch_.Path("fx/fxsln/naming.fxb"));
        ASSERT_NE(naming, nullptr);
        EXPECT_NE(static_cast<FXBinary&>(*naming).ReferencedEffects()[0], nullptr);
    }
}

TEST_F(FXBinaryManagerTest, BinariesLoadFromAnArchive)
{
    std::string error;
    const auto key = GX4::Tools::LoadArchiveKeyFile(VIREO_SOURCE_DIR "/tools/keys/test-archive.key", error);
    ASSERT_TRUE(key) << error;
    std::vector<GX4::Tools::ArchiveMember> members(2);
    members[0].path = "effects/fire/fxsln/burst.fxb";
    members[0].content = Fxb::Write(Naming(u"smoke")).bytes;
    // Each member is scrambled with its own random key.
    members[0].scramblingKey = GX4::Tools::RandomScramblingKey();
    members[1].path = "effects/fire/fxsln/smoke.fxb";
    members[1].content = Fxb::Write(Fxb::OneQuad()).bytes;
    members[1].scramblingKey = GX4::Tools::RandomScramblingKey();
    const std::string archive = Write("fx.pak", GX4::Tools::WriteArchive(*key, GX4::Tools::LayOutArchive(members, key->publicKey.blockSize)));
    GX4::PackageFileSystem files;
    ASSERT_TRUE(files.Open(archive, &key->publicKey));
    // Once it is installed, the manager's loads by relative member path read from the archive.
    GX4::SetPackageFileSystem(&files);
    std::shared_ptr<IFXBinary> burst = fx_->LoadBinary("effects/fire/fxsln/burst.fxb");
    ASSERT_NE(burst, nullptr);
    // The reference to smoke resolves inside the archive as well.
    EXPECT_NE(static_cast<FXBinary&>(*burst).ReferencedEffects()[0], nullptr);
    EXPECT_EQ(fx_->LoadBinary("effects/fire/fxsln/missing.fxb"), nullptr);
    burst.reset();
    // Uninstalls before closing, so no read can reach a closed archive.
    GX4::SetPackageFileSystem(nullptr);
    files.Close();
}

// The System's worker loads while the game thread does: one binary per path at a time.
TEST_F(FXBinaryManagerTest, TwoThreadsLoadingOnePathShareOneBinary)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(Write("fx/fxsln/e" + std::to_string(i) + ".fxb", Fxb::Write(Burst()).bytes));
    }
    // Each round's binaries are released at the end of the loop body, so every round races on
    // fresh loads.
    for (int round = 0; round < 50; ++round) {
        std::vector<std::shared_ptr<IFXBinary>> game(paths.size());
        std::vector<std::shared_ptr<IFXBinary>> worker(paths.size());
        std::thread other([&] {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                worker[i] = fx_->LoadBinary(paths[i]);
            }
        });
        // The game thread walks the paths in reverse, so the two threads take the same paths in
        // opposite orders.
        for (std::size_t i = paths.size(); i-- > 0;) {
            game[i] = fx_->LoadBinary(paths[i]);
        }
        other.join();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            ASSERT_NE(game[i], nullptr);
            // Both threads must hold the same object for each path: only one binary per path is
            // built, even when loads race.
            EXPECT_EQ(game[i], worker[i]) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace Orrery
