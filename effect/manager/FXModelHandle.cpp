/*
 * Ties a model image's device buffers to this handle's life: the constructor and RestoreBuffers
 * create them only while the image's flag is clear, and ReleaseBuffers releases them only while it
 * is set, so repeated hooks do nothing.
 */
#include "effect/manager/FXModelHandle.h"

#include "effect/runtime/model/CommandList.h"

namespace Orrery {

FXModelHandle::FXModelHandle(std::u16string name, std::unique_ptr<pfx::model::ModelImage> image,
                             IDirect3DDevice9* device)
    : M3dgModelHandle(std::move(image)), name_(std::move(name))
{
    // An image whose flag is already set gets no buffers of this handle.
    if (!Image().DeviceBuffersFlag()) {
        pfx::model::CreateDeviceBuffers(Image(), device);
        Image().SetDeviceBuffersFlag(true);
    }
}

// A handle destroyed between a release and a restore finds the flag clear and releases nothing
// twice.
FXModelHandle::~FXModelHandle() { ReleaseBuffers(); }

void FXModelHandle::ReleaseBuffers()
{
    if (Image().DeviceBuffersFlag()) {
        pfx::model::ReleaseDeviceBuffers(Image());
        Image().SetDeviceBuffersFlag(false);
    }
}

void FXModelHandle::RestoreBuffers(IDirect3DDevice9* device)
{
    if (!Image().DeviceBuffersFlag()) {
        pfx::model::CreateDeviceBuffers(Image(), device);
        Image().SetDeviceBuffersFlag(true);
    }
}

}  // namespace Orrery
