/*
 * Opens SDL's default audio device for native-endian 16-bit samples at the mixer's channel count,
 * and feeds it from a SoundMixer. Open asks for 48000 Hz in 512-frame chunks but accepts whatever
 * rate the device gives. Start installs the mixer and unpauses the device, and SDL's audio thread
 * then calls Callback once for each chunk.
 */
#include "host/dsound/SdlAudioOutput.h"

#include <SDL.h>

#include <cstring>

#include "host/dsound/SoundMixer.h"

namespace Host {

namespace {

constexpr int kWantedRate = 48000;
constexpr Uint16 kWantedChunkFrames = 512;

}  // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput());
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = SoundMixer::kOutputChannels;
    wanted.samples = kWantedChunkFrames;
    wanted.callback = &SdlAudioOutput::Callback;
    wanted.userdata = output.get();
    SDL_AudioSpec obtained{};
    // Because a frequency change is allowed, rate_ takes the obtained rate; buffers then compute
    // their resampling step from the mixer's output rate.
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (output->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->rate_ = static_cast<std::uint32_t>(obtained.freq);
    // A reported chunk of zero samples falls back to the requested 512 frames.
    output->chunkFrames_ = obtained.samples != 0 ? obtained.samples : kWantedChunkFrames;
    return output;
}

SdlAudioOutput::~SdlAudioOutput()
{
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioOutput::Start(std::shared_ptr<SoundMixer> mixer)
{
    // Assigning mixer_ under the device lock keeps the callback from reading it mid-assignment.
    SDL_LockAudioDevice(device_);
    mixer_ = std::move(mixer);
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::Callback(void* self, std::uint8_t* stream, int bytes)
{
    auto* output = static_cast<SdlAudioOutput*>(self);
    // Before Start there is no mixer, so the chunk is filled with silence.
    if (!output->mixer_) {
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        return;
    }
    const std::size_t frames = static_cast<std::size_t>(bytes) / (SoundMixer::kOutputChannels * sizeof(std::int16_t));
    output->mixer_->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace Host
