#include "platform/sound/WaveReader.h"
#include "tests/fuzz/support/MemoryInputFile.h"

// Any bytes as a packed or RIFF wave file: the reader either refuses them or fills a data block
// of no more bytes than the file holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GX4::WaveData record;
    if (!GX4::ReadWave(MemoryInputFile(data, size).c_str(), nullptr, record)) {
        return 0;
    }
    if (record.data == nullptr || record.dataSize > size) {
        __builtin_trap();
    }
    // Every byte of the block is there to read (the sanitizer checks the bounds).
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < record.dataSize; ++i) {
        sum += record.data[i];
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
    return 0;
}
