#include "platform/model/Take.h"
#include "platform/model/TakePlayer.h"

#include <cstring>
#include <memory>

// The first 8 bytes choose a clip number and the frames to advance by; the rest is the take.
// A take that reads is posed through every frame step without reading outside its curves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    std::int32_t clip;
    std::uint32_t step;
    std::memcpy(&clip, data, 4);
    std::memcpy(&step, data + 4, 4);
    auto take = GX4::_Take::Create();
    GX4::ByteCursor in(data + 8, size - 8);
    if (!take->Read(in))
        return 0;
    GX4::TakePlayer player;
    if (!player.AddTake(take))
        return 0;
    player.Build();
    player.SetTake(clip & 0xFFFF, nullptr, false);
    for (int i = 0; i < 4; ++i) {
        player.MainTrack().blendFrames = static_cast<std::int32_t>(step >> 8);
        player.Advance(step & 0xFF);
        player.UpdateMatrices();
    }
    player.Advance(0xFFFFFFFFu);
    player.UpdateMatrices();
    return 0;
}
