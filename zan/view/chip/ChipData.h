#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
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

    std::map<std::int32_t, ChipInfo> chips;
    std::vector<std::shared_ptr<ResourceInfo>> textures;
    std::vector<bool> textureEnabled;
};

// A null directory counts as empty; a non-empty one gets "/" unless it ends in "/" or "\\".
std::string NormaliseChipDirectory(const char* directory);

}  // namespace Zan
