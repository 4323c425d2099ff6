/*
 * Builds one empty surface holder on first use and returns that same shared instance to every
 * caller.
 */
#include "platform/graphics/ComResource.h"

#include "host/d3d9/IDirect3DSurface9.h"

namespace GX4 {

const std::shared_ptr<ComResource<IDirect3DSurface9>>& EmptySurfaceResource()
{
    static const std::shared_ptr<ComResource<IDirect3DSurface9>> empty =
        std::make_shared<ComResource<IDirect3DSurface9>>();
    return empty;
}

}  // namespace GX4
