#include "support/zan/CpuTextureGraphics.h"
#include "zan/core/resource/TextureResourceInfo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Inline image text into a texture held in memory; what it makes must dump to text that makes
// the same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Zan::Testing::CpuTextureGraphics graphics;
    Zan::GraphicsInstance() = &graphics;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Zan::TextureResourceInfo info;
    info.SetTextureData(text.c_str());
    if (!info.HoldsTexture())
        return 0;
    const std::string dumped = info.GetTextureData();
    Zan::TextureResourceInfo again;
    if (!again.SetTextureData(dumped.c_str()) || !again.HoldsTexture())
        std::abort();
    const auto* first = Zan::Testing::CpuTextureGraphics::TextureOf(info.texture);
    const auto* second = Zan::Testing::CpuTextureGraphics::TextureOf(again.texture);
    if (first->bytes != second->bytes)
        std::abort();
    return 0;
}
