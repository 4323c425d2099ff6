/*
 * Passes the request to the Device9 behind the interface; a null device does nothing.
 */
#include "host/d3d9/RenderingContext.h"

#include "host/d3d9/Device9.h"

namespace Host {

void LetGoOfRenderingContext(IDirect3DDevice9* device)
{
    if (device) {
        static_cast<Device9*>(device)->LetGoOfContext();
    }
}

}  // namespace Host
