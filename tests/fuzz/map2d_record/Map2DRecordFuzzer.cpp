/*
 * Classes are registered once per process; each input then gets its own layout, chip sheet and
 * layer, which are linked through shared handles before any query runs.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "zan/core/ZanCore.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/view/ZanView.h"
#include "zan/view/chip/ChipResource.h"
#include "zan/view/chip/Map2DLayout.h"
#include "zan/core/document/Layer.h"

// Bytes as a tile-map layout record. What loads is arranged, queried and hit-tested over a small
// chip sheet (ids 0 to 3), saved, and loads again from its own bytes with the same tile count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A function-local static's initialiser runs only on the first input, so later inputs skip
    // registration.
    static const bool registered = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        return true;
    }();
    (void)registered;
    Zan::MemoryFileIO in(data, size);
    auto layout = std::make_shared<Zan::Map2DLayout>();
    if (!layout->Load(&in, 1))
        return 0;
    // The sheet is taken through its self handle before its creation reference is released, and
    // that handle is what the layer is given.
    auto* chips = new Zan::ChipResource();
    std::shared_ptr<Zan::Resource> held = chips->GetSelf();
    Zan::ReleaseReference(chips);
    chips->stChipFile = "sheet";
    chips->chipData = std::make_shared<Zan::ChipData>();
    for (std::int32_t id = 0; id < 4; ++id) {
        Zan::ChipInfo chip;
        chip.chipID = id;
        // Sizes double with each id: id 2 gives 8 << 2 = 32 wide and 4 << 2 = 16 high.
        chip.width = static_cast<std::int16_t>(8 << id);
        chip.height = static_cast<std::int16_t>(4 << id);
        chips->chipData->chips.emplace(id, std::move(chip));
    }
    std::shared_ptr<Zan::Layer> layer = Zan::Layer::CreateShared();
    layer->SetResource(held);
    layout->SetOwner(layer);
    layout->Update();
    layout->GetChipByPosition(10, 10);
    layout->GetRight();
    layout->PreArrangement();
    layout->UpdateRegion(-100, -100, 100, 100);
    Zan::MemoryFileIO saved;
    if (!layout->Save(&saved))
        std::abort();
    saved.Rewind();
    // A fresh layout with no owner or sheet, so the count it reports comes from the saved record
    // alone.
    Zan::Map2DLayout again;
    if (!again.Load(&saved, 1) || again.GetChipCount() != layout->GetChipCount())
        std::abort();
    // The layer gives up its self handle, as its owners do.
    layer->ReleaseSelf();
    return 0;
}
