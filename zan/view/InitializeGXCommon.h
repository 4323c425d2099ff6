#pragma once

#include <memory>

class IDirect3DDevice9;

namespace GX4 {
class IGraphics;
}

namespace Zan {

// Gives the layout library its graphics backend over the device (the platform's first-created
// device when there is one) and the graphics object, and installs its file reader and writer
// factories. Start-up calls it once; the backend is made on the first call with a device and
// lives until the process ends. Always true.
bool InitializeGXCommon(IDirect3DDevice9* device, const std::shared_ptr<GX4::IGraphics>& graphics);

}  // namespace Zan
