#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "support/zan/TextLayoutKit.h"
#include "zan/core/io/MemoryFileIO.h"

// Text layout records: any bytes load or fail without a crash; what loads saves, reloads and
// saves again to the same bytes, and its text is laid out over cells of a known size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Zan::Testing::TextLayoutFixture kit;
    Zan::MemoryFileIO in(data, size);
    if (!kit.layout->Load(&in, 1))
        return 0;
    Zan::MemoryFileIO out;
    if (!kit.layout->Save(&out))
        std::abort();
    out.Rewind();
    auto again = kit.MakeLayout();
    if (!again->Load(&out, 1))
        std::abort();
    Zan::MemoryFileIO second;
    if (!again->Save(&second) || second.Bytes() != out.Bytes())
        std::abort();
    // Hostile sizes and spacing are the layout's to survive; keep the cells small enough to draw.
    kit.layout->fontHeight = kit.layout->fontHeight % 128;
    kit.layout->Update();
    kit.layout->Render(0.0f, 0.0f);
    return 0;
}
