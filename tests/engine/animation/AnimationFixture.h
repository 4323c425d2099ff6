#pragma once

// Animation data files and pictures placed where a set reads them: loose files in a scratch
// folder, or members of a test archive opened as the run's package file system.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/PackageFileSystem.h"
#include "tests/engine/EngineFixture.h"
#include "tools/bytewriter/ScratchFolder.h"

namespace Orrery {
class AnimationSet2D;
}

namespace EngineTests {

enum class Storage { kDisk, kArchive };

// An opaque RGBA PNG of w x h whose pixel (x, y) is color(x, y) (0xAARRGGBB).
std::vector<std::uint8_t> PngBytes(int width, int height, std::uint32_t (*color)(int x, int y));
// A PNG of cells as gxan paints them.
std::vector<std::uint8_t> SheetPng(int width, int height, int cellWidth, int cellHeight);
// An 8-bit palette PNG written by the imaging library, every pixel of which is index; its
// palette's first entries are colours (0xRRGGBB).
std::vector<std::uint8_t> IndexedPng(int width, int height, int index, const std::vector<std::uint32_t>& colours);

class AnimationFixture : public EngineFixture {
protected:
    void TearDown() override;

    // Places the files (path relative to the data folder -> bytes) and returns the data folder
    // as scripts name it.
    std::string Place(Storage storage, const std::map<std::string, std::vector<std::uint8_t>>& files);
    std::shared_ptr<Orrery::AnimationSet2D> NewSet();

private:
    std::unique_ptr<Fixture::ScratchFolder> folder_;
    std::unique_ptr<GX4::PackageFileSystem> packages_;
};

std::string StorageName(Storage storage);

// text in double quotes, for script sources.
std::string Quoted(const std::string& text);
// The largest channel distance of two 0xAARRGGBB colours (alpha left out).
int ColorDistance(std::uint32_t a, std::uint32_t b);

}  // namespace EngineTests
