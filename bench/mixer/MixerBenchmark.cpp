// Mixing 32 playing voices of mixed rates and layouts for 10 s of output. The counter
// "cpu_fraction" is the CPU time spent as a fraction of the audio's duration (target < 0.01).

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "host/dsound/DirectSound.h"
#include "host/dsound/SoundDevice.h"
#include "host/dsound/SoundMixer.h"
#include "tools/gxwa/WaveFileBuilder.h"

namespace {

constexpr std::uint32_t kOutputRate = 48000;
constexpr std::uint32_t kChunkFrames = 512;
constexpr int kVoices = 32;
constexpr double kAudioSeconds = 10.0;

IDirectSoundBuffer* MakeVoice(IDirectSound8& device, std::uint32_t rate, WORD channels, WORD bits, double frequency)
{
    const WAVEFORMATEX format = Tools::PcmFormat(channels, rate, bits);
    DSBUFFERDESC desc;
    desc.dwSize = 36;
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = rate * format.nBlockAlign;  // one second, looped
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    device.CreateSoundBuffer(&desc, &buffer, nullptr);
    void* audio = nullptr;
    DWORD bytes = 0;
    buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    auto* out = static_cast<std::uint8_t*>(audio);
    const DWORD frames = bytes / format.nBlockAlign;
    for (DWORD f = 0; f < frames; ++f) {
        const double value = 0.2 * std::sin(2.0 * M_PI * frequency * f / rate);
        for (WORD c = 0; c < channels; ++c) {
            std::uint8_t* at = out + f * format.nBlockAlign + c * (bits / 8);
            if (bits == 8) {
                at[0] = static_cast<std::uint8_t>(128 + std::lround(value * 127));
            } else {
                const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
                at[0] = static_cast<std::uint8_t>(sample & 0xFF);
                at[1] = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
            }
        }
    }
    buffer->Unlock(audio, bytes, nullptr, 0);
    buffer->SetVolume(-600);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    return buffer;
}

void MixThirtyTwoVoices(benchmark::State& state)
{
    auto mixer = std::make_shared<Host::SoundMixer>(kOutputRate, kChunkFrames);
    IDirectSound8* device = new Host::SoundDevice(mixer, nullptr);
    const std::uint32_t rates[] = {22050, 44100, 48000, 32000, 11025, 24000};
    std::vector<IDirectSoundBuffer*> voices;
    for (int i = 0; i < kVoices; ++i) {
        const WORD channels = i % 2 == 0 ? 2 : 1;
        const WORD bits = i % 8 == 7 ? 8 : 16;
        voices.push_back(MakeVoice(*device, rates[i % 6], channels, bits, 110.0 * (i + 1)));
    }
    std::vector<std::int16_t> chunk(kChunkFrames * 2);
    const auto chunks = static_cast<std::size_t>(kAudioSeconds * kOutputRate / kChunkFrames);
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        for (std::size_t i = 0; i < chunks; ++i) {
            mixer->Mix(chunk.data(), kChunkFrames);
            benchmark::DoNotOptimize(chunk.data());
        }
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["cpu_fraction"] = cpuSeconds / (kAudioSeconds * static_cast<double>(state.iterations()));
    for (IDirectSoundBuffer* voice : voices) {
        voice->Release();
    }
    device->Release();
}

BENCHMARK(MixThirtyTwoVoices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
