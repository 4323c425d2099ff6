/*
 * Writes the mix to a WAV file from a thread of its own. Open writes a header with zero data
 * bytes, and Start hands over the mixer and begins the thread, which renders one chunk every 10
 * ms. The destructor stops and joins the thread before rewriting the header with the final byte
 * count.
 */
#include "host/dsound/WaveFileOutput.h"

#include <chrono>
#include <vector>

#include "host/dsound/SoundMixer.h"

namespace Host {

namespace {

void PutU16(std::ofstream& out, std::uint32_t value)
{
    // Little-endian, as RIFF wants: 0x1234 writes 0x34 then 0x12.
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    out.write(bytes, 2);
}

void PutU32(std::ofstream& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace

std::unique_ptr<WaveFileOutput> WaveFileOutput::Open(const std::string& path)
{
    std::unique_ptr<WaveFileOutput> output(new WaveFileOutput());
    output->file_.open(path, std::ios::binary | std::ios::trunc);
    if (!output->file_) {
        return nullptr;
    }
    output->WriteHeader(0);
    return output;
}

WaveFileOutput::~WaveFileOutput()
{
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    // Only after the join is dataBytes_ final and the stream free of the render thread.
    file_.seekp(0);
    WriteHeader(dataBytes_);
}

void WaveFileOutput::WriteHeader(std::uint32_t dataBytes)
{
    constexpr std::uint32_t kChannels = 2;
    constexpr std::uint32_t kBlockAlign = kChannels * 2;
    file_.write("RIFF", 4);
    PutU32(file_, 36 + dataBytes);
    file_.write("WAVEfmt ", 8);
    PutU32(file_, 16);
    PutU16(file_, 1);
    PutU16(file_, kChannels);
    PutU32(file_, kRate);
    PutU32(file_, kRate * kBlockAlign);
    PutU16(file_, kBlockAlign);
    PutU16(file_, 16);
    file_.write("data", 4);
    PutU32(file_, dataBytes);
    file_.flush();
}

void WaveFileOutput::Start(std::shared_ptr<SoundMixer> mixer)
{
    mixer_ = std::move(mixer);
    thread_ = std::thread([this] { Run(); });
}

void WaveFileOutput::Run()
{
    using Clock = std::chrono::steady_clock;
    const auto chunkDuration = std::chrono::microseconds(1000000LL * kChunkFrames / kRate);
    std::vector<std::int16_t> chunk(kChunkFrames * 2);
    auto due = Clock::now();
    while (!stopping_) {
        mixer_->Mix(chunk.data(), kChunkFrames);
        for (std::int16_t sample : chunk) {
            PutU16(file_, static_cast<std::uint16_t>(sample));
        }
        dataBytes_ += static_cast<std::uint32_t>(chunk.size() * 2);
        // Deadlines advance from the start, not from when a chunk ended, so late chunks are caught
        // up on without sleeping and the timing does not drift.
        due += chunkDuration;
        std::this_thread::sleep_until(due);
    }
}

}  // namespace Host
