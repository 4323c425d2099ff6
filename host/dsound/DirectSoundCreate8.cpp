/*
 * Creates the sound device after checking arguments. When VIREO_SOUND_WAV is set and non-empty it
 * chooses a WAV-file output, otherwise the SDL output. It builds a mixer at that output's rate and
 * chunk size, starts the output pulling from it, and wraps both in a SoundDevice.
 */
#include <cstdlib>
#include <memory>

#include "host/dsound/DirectSound.h"
#include "host/dsound/SdlAudioOutput.h"
#include "host/dsound/SoundDevice.h"
#include "host/dsound/SoundMixer.h"
#include "host/dsound/WaveFileOutput.h"

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** directSound, IUnknown* outer)
{
    if (directSound == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *directSound = nullptr;
    // Only the default device without aggregation is offered; any other device GUID or an outer
    // object gets DSERR_NODRIVER.
    if ((device != nullptr && !(*device == GUID_NULL)) || outer != nullptr) {
        return DSERR_NODRIVER;
    }
    if (const char* wavePath = std::getenv("VIREO_SOUND_WAV"); wavePath != nullptr && *wavePath != '\0') {
        auto output = Host::WaveFileOutput::Open(wavePath);
        // A file that cannot be opened fails the call and does not fall back to SDL.
        if (!output) {
            return DSERR_NODRIVER;
        }
        auto mixer = std::make_shared<Host::SoundMixer>(Host::WaveFileOutput::kRate, Host::WaveFileOutput::kChunkFrames);
        output->Start(mixer);
        *directSound = new Host::SoundDevice(mixer, std::move(output));
        return DS_OK;
    }
    auto output = Host::SdlAudioOutput::Open();
    if (!output) {
        return DSERR_NODRIVER;
    }
    auto mixer = std::make_shared<Host::SoundMixer>(output->Rate(), output->ChunkFrames());
    output->Start(mixer);
    *directSound = new Host::SoundDevice(mixer, std::move(output));
    return DS_OK;
}
