/*
 * Builds the pictures and places the files that the animation tests load. PNG bytes come from
 * writing an image or running the imaging script into a temporary file, then reading it back.
 * Place puts named byte blobs either into a scratch folder or into a freshly built archive that
 * becomes the package file system. Place and TearDown both detach the package file system before
 * releasing the archive and folder the fixture owns, and the path Place returns is the prefix that
 * tests join file names to.
 */
#include "tests/engine/animation/AnimationFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/script/bind/Sqrat.h"
#include "engine/animation/AnimationSet2D.h"
#include "host/d3d9/Screenshot.h"
#include "tests/core/files/ArchiveFixture.h"
#include "tools/animfile/SpriteSheet.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

namespace EngineTests {

namespace {

// Reads the whole file in binary mode; a file that can't be opened gives an empty vector.
std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


std::vector<std::uint8_t> PngOf(const Host::RgbaImage& image)
{
    // The process id in the name keeps test processes running at the same time from sharing one
    // temporary file, and the file is removed once its bytes are read.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("anim-png-" + std::to_string(::getpid()) + ".png")).string();
    if (!Host::WritePng(path, image))
        throw std::runtime_error("cannot write " + path);
    std::vector<std::uint8_t> bytes = ReadAll(path);
    std::filesystem::remove(path);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> PngBytes(int width, int height, std::uint32_t (*color)(int x, int y))
{
    return PngOf(Fixture::Animation::PaintImage(width, height, color));
}

std::vector<std::uint8_t> SheetPng(int width, int height, int cellWidth, int cellHeight)
{
    return PngOf(Fixture::Animation::SheetImage(width, height, cellWidth, cellHeight));
}

std::vector<std::uint8_t> IndexedPng(int width, int height, int index, const std::vector<std::uint32_t>& colours)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("anim-indexed-" + std::to_string(::getpid()) + ".png")).string();
    // Debian's own Python, whose imaging library is a Debian package, whatever python3 is first.
    std::string command = "/usr/bin/python3 " VIREO_SOURCE_DIR "/tests/support/indexed_png.py '" + path + "' " +
                          std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(index);
    // Each colour goes on the command line as six hex digits with alpha masked off, so 0xFF336699
    // becomes 336699.
    for (const std::uint32_t colour : colours) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", colour & 0xFFFFFFu);
        command += std::string(" ") + hex;
    }
    // A nonzero exit status throws rather than returning whatever bytes might be there.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot write " + path + " with the imaging library");
    std::vector<std::uint8_t> bytes = ReadAll(path);
    std::filesystem::remove(path);
    return bytes;
}

std::string StorageName(Storage storage)
{
    return storage == Storage::kDisk ? "Disk" : "Archive";
}

void AnimationFixture::TearDown()
{
    // Detaches the archive before the engine tears down and before packages_ is freed, so the
    // global setting is never left pointing at a destroyed archive.
    GX4::SetPackageFileSystem(nullptr);
    EngineFixture::TearDown();
    packages_.reset();
    folder_.reset();
}

std::string AnimationFixture::Place(Storage storage, const std::map<std::string, std::vector<std::uint8_t>>& files)
{
    // Each call first undoes the previous placement, releasing its archive and folder, before a
    // new scratch folder is made.
    GX4::SetPackageFileSystem(nullptr);
    packages_.reset();
    folder_.reset();
    folder_ = std::make_unique<Fixture::ScratchFolder>(VIREO_BINARY_DIR "/test-output/animation");
    if (storage == Storage::kDisk) {
        for (const auto& [name, bytes] : files) {
            // Names may contain folders, such as fxsln/spark.fxb, so their directories are created
            // first.
            std::filesystem::create_directories(std::filesystem::path(folder_->Path(name)).parent_path());
            folder_->Write(name, bytes);
        }
        // Tests append names directly to the returned path.
        return folder_->Path("");
    }
    std::vector<GX4::Tools::ArchiveMember> members;
    for (const auto& [name, bytes] : files) {
        GX4::Tools::ArchiveMember member;
        // Every member sits under data/anim/, the prefix returned below, and each gets its own
        // random scrambling key.
        member.path = "data/anim/" + name;
        member.content = bytes;
        member.scramblingKey = GX4::Tools::RandomScramblingKey();
        members.push_back(std::move(member));
    }
    const auto& key = Fixture::TestKey();
    const std::string archive = folder_->Write(
        "test.pak", GX4::Tools::WriteArchive(key, GX4::Tools::LayOutArchive(members, key.publicKey.blockSize)));
    packages_ = std::make_unique<GX4::PackageFileSystem>();
    // Opened by its bare name from its folder, as the game opens its archive; read from there
    // whatever the current folder is afterwards.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(archive).parent_path());
    const bool opened = packages_->Open("test.pak", &key.publicKey);
    // The previous current folder is restored before the open result is checked, so a failure does
    // not leave the run in the archive's folder.
    std::filesystem::current_path(previous);
    if (!opened)
        throw std::runtime_error("cannot open " + archive);
    GX4::SetPackageFileSystem(packages_.get());
    return "data/anim/";
}

std::shared_ptr<Orrery::AnimationSet2D> AnimationFixture::NewSet()
{
    return Sqrat::SharedPoolAllocator<Orrery::AnimationSet2D>::Make(Engine().Vm());
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

int ColorDistance(std::uint32_t a, std::uint32_t b)
{
    // Compares blue, green and red and keeps the largest gap: 0xFF102030 against 0x00152010 gives
    // 32, 0 and 5, so the result is 32, with alpha ignored.
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

}  // namespace EngineTests
