#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zan/core/ZanCore.h"
#include "zan/core/io/FileIO.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"
#include "zan/view/chip/ChipResource.h"

namespace {

// What the reader factory hands out: the fuzzer's bytes as "sheet/tiles.chip".
std::vector<std::uint8_t> current;

}  // namespace

// Bytes as a chip file (every registered class may be attached or named as a texture
// descriptor). A file that loads answers its look-ups; one that fails leaves the table empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        Zan::SetFileIOFactories(
            [](const char* path) -> Zan::IFileIO* {
                if (std::string(path) != "sheet/tiles.chip")
                    return nullptr;
                return new Zan::MemoryFileIO(current);
            },
            [](const char*) -> Zan::IFileIO* { return nullptr; });
        return true;
    }();
    (void)installed;
    current.assign(data, data + size);
    auto* chips = new Zan::ChipResource();
    std::shared_ptr<Zan::Resource> held = chips->GetSelf();
    Zan::ReleaseReference(chips);
    chips->stChipFile = "tiles.chip";
    if (chips->LoadChipFile("sheet")) {
        for (const auto& [id, chip] : chips->chipData->chips)
            if (chips->GetChipInfo(id) != &chip)
                std::abort();
        chips->SetTextureEnabled(0, true);
        chips->SetChipFlag(0, 0, true);
        chips->FindTexture(0);
    } else if (chips->chipData) {
        std::abort();
    }
    return 0;
}
