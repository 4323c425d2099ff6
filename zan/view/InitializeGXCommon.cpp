#include "zan/view/InitializeGXCommon.h"

#include "zan/core/ZanCore.h"
#include "zan/core/io/FileIO.h"

namespace Zan {

void InitializeGXCommon(IDirect3DDevice9*, const std::shared_ptr<GX4::IGraphics>&)
{
    RegisterCoreClasses();
    // Every library read goes through the package archives once they are open.
    InstallApplicationFileIO();
}

}  // namespace Zan
