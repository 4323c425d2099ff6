#pragma once

#include <atomic>
#include <memory>

#include "host/dsound/DirectSound.h"
#include "host/dsound/SoundOutput.h"

namespace Host {

class SoundMixer;

// The DirectSound device object: makes secondary buffers on its mixer. The output stops when the
// device goes; buffers still alive then keep the mixer and stay usable, silently.
class SoundDevice final : public IDirectSound8 {
public:
    SoundDevice(std::shared_ptr<SoundMixer> mixer, std::unique_ptr<SoundOutput> output);

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

private:
    ~SoundDevice();

    std::shared_ptr<SoundMixer> mixer_;
    std::unique_ptr<SoundOutput> output_;
    std::atomic<ULONG> references_{1};
};

}  // namespace Host
