#include "zan/view/InitializeGXCommon.h"

namespace Zan {

// Stands in until the layout library's graphics backend is built: nothing to set up.
void InitializeGXCommon(IDirect3DDevice9*, const std::shared_ptr<GX4::IGraphics>&)
{
}

}  // namespace Zan
