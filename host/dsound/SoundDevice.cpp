/*
 * Implements the DirectSound device object on the mixer it is given: it checks each buffer
 * description before making a secondary buffer on that mixer. Its reference count alone ends its
 * life, since the destructor is private, and the output it holds is destroyed with it.
 */
#include "host/dsound/SoundDevice.h"

#include <new>

#include "host/dsound/SoundBuffer.h"
#include "host/dsound/SoundMixer.h"
#include "host/dsound/SoundOutput.h"

namespace Host {

namespace {

constexpr DWORD kBufferDescBytes = 36;

}  // namespace

SoundDevice::SoundDevice(std::shared_ptr<SoundMixer> mixer, std::unique_ptr<SoundOutput> output)
    : mixer_(std::move(mixer)), output_(std::move(output))
{
}

SoundDevice::~SoundDevice() = default;

// Every interface request fails; a non-null out-pointer is set to null so the caller never reads a
// stale value.
HRESULT SoundDevice::QueryInterface(const GUID& /*iid*/, void** object)
{
    if (object != nullptr) {
        *object = nullptr;
    }
    return DSERR_NOINTERFACE;
}

ULONG SoundDevice::AddRef()
{
    return references_.fetch_add(1) + 1;
}

ULONG SoundDevice::Release()
{
    // The count after the decrement decides: the call that takes it from 1 to 0 deletes the
    // device, which destroys the output, while buffers keep their own hold on the mixer.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    if (buffer == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *buffer = nullptr;
    if (desc == nullptr || desc->dwSize != kBufferDescBytes || outer != nullptr || desc->lpwfxFormat == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    if (!SoundBuffer::IsPlayableFormat(*desc->lpwfxFormat)) {
        return DSERR_BADFORMAT;
    }
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign) {
        return DSERR_INVALIDPARAM;
    }
    auto* created = new (std::nothrow) SoundBuffer(mixer_, *desc->lpwfxFormat, desc->dwBufferBytes);
    if (created == nullptr) {
        return DSERR_OUTOFMEMORY;
    }
    *buffer = created;
    return DS_OK;
}

HRESULT SoundDevice::SetCooperativeLevel(HWND /*window*/, DWORD level)
{
    return level == DSSCL_NORMAL || level == DSSCL_PRIORITY ? DS_OK : DSERR_INVALIDPARAM;
}

}  // namespace Host
