#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zan/core/resource/ResourceInfo.h"
#include "zan/view/chip/ChipInfo.h"

namespace Zan {

class IFileIO;

// The table of one chip file ("2DMC"): chips by id, the sheet's textures in file order and which
// of them are to be loaded. Held by shared pointers only (clones of the resource share it, tile
// maps refer to it weakly); records never move, so pointers to them live as long as the table.
// Game thread only.
class ChipData {
public:
    ChipData() = default;
    // Attached objects go first, then the textures.
    ~ChipData();
    ChipData(const ChipData&) = delete;
    ChipData& operator=(const ChipData&) = delete;

    // Reads the file whole through the library's reader factory (its bytes charged to the open
    // load, LoadBudget), checks the header and reads the table.
    bool LoadFile(const char* path);
    // The same from the bytes of a whole chip file.
    bool LoadBytes(const std::vector<std::uint8_t>& file);
    // The chip table and texture entries; every count, size and seek is bounded by the bytes left.
    bool Load(IFileIO* reader, int version);
    // Loads each enabled texture against directory (a held texture is kept); false when any fails.
    bool LoadTextures(const char* directory);

    // Marks every texture entry of that resource id: a lookup in an index of the entries by id
    // (made again when the table changed length or moved), then the entries of that id alone.
    void SetTextureEnabled(std::int32_t resourceID, bool on);
    // The first texture entry of that resource id, or null.
    std::shared_ptr<ResourceInfo> FindTexture(std::int32_t resourceID) const;
    // Texture entries the two lookups above looked at since the load (one for each entry they
    // returned or marked, one for each id they found no entry of).
    std::uint64_t TextureEntriesExamined() const { return textureEntriesExamined_; }

    std::map<std::int32_t, ChipInfo> chips;
    std::vector<std::shared_ptr<ResourceInfo>> textures;
    std::vector<bool> textureEnabled;

private:
    // The positions in textures of that id, in file order; null when it has none.
    const std::vector<std::size_t>* EntriesOf(std::int32_t resourceID) const;

    mutable std::unordered_map<std::int32_t, std::vector<std::size_t>> texturesOfId_;
    mutable std::size_t indexedEntries_ = 0;
    mutable const std::shared_ptr<ResourceInfo>* indexedTable_ = nullptr;
    mutable std::uint64_t textureEntriesExamined_ = 0;
};

// A null directory counts as empty; a non-empty one gets "/" unless it ends in "/" or "\\".
std::string NormaliseChipDirectory(const char* directory);

}  // namespace Zan
