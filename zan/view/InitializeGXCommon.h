#pragma once

#include <memory>

class IDirect3DDevice9;

namespace GX4 {
class IGraphics;
}

namespace Zan {

// Gives the layout library its graphics backend over the device and the graphics object, and
// installs its file reader and writer factories. Called once by start-up.
void InitializeGXCommon(IDirect3DDevice9* device, const std::shared_ptr<GX4::IGraphics>& graphics);

}  // namespace Zan
