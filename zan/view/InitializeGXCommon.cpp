#include "zan/view/InitializeGXCommon.h"

#include "platform/graphics/D3D9Device.h"
#include "zan/core/ZanCore.h"
#include "zan/core/io/FileIO.h"
#include "zan/view/ZanView.h"
#include "zan/core/gx/zan_gx_common4.h"

namespace Zan {

bool InitializeGXCommon(IDirect3DDevice9* device, const std::shared_ptr<GX4::IGraphics>& graphics)
{
    if (device) {
        if (GX4::D3D9Device* first = GX4::CurrentD3D9Device.load()) {
            device = first->GetDevice();
        }
        static CZanDX_GXCommon backend(device, graphics);
        GraphicsInstance() = &backend;
    }
    RegisterCoreClasses();
    RegisterViewClasses();
    // Every library read goes through the package archives once they are open.
    InstallApplicationFileIO();
    return true;
}

}  // namespace Zan
