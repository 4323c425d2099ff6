#pragma once

#include "core/system/Object.h"
#include "platform/graphics/ComResource.h"
#include "platform/graphics/TextureHandle.h"

#include <boost/signals2/connection.hpp>

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <string>

class IDirect3DSurface9;

namespace GX4 {
class IGraphics;
class RestoreCallback;
}  // namespace GX4

namespace Orrery::Renderer {

class CommandSlot;

// A texture that a command slot draws into: connected to a slot, it binds its texture and its
// own depth-stencil surface and clears both to opaque white, depth 1, stencil 0; the routines
// connected after it in the slot then draw into it. Game thread only.
class RenderTarget : public Object, public std::enable_shared_from_this<RenderTarget> {
public:
    explicit RenderTarget(HSQUIRRELVM v);
    ~RenderTarget() override;

    void Create(std::int32_t width, std::int32_t height);
    // Binds the texture as render target 0, keeping the depth buffer and the picture.
    void SetRenderTarget();
    // Replaces the earlier connection.
    void ConnectRenderSlot(const std::shared_ptr<CommandSlot>& slot, std::int32_t order);
    void Draw();

    const GX4::TextureHandle& Texture() const { return texture_; }

    std::int32_t width = 0;
    std::int32_t height = 0;

private:
    void CreateDepthStencil();

    std::shared_ptr<GX4::IGraphics> graphics_;
    GX4::TextureHandle texture_;
    // The device loses default-pool surfaces on a reset; the callback makes it again.
    std::shared_ptr<GX4::ComResource<IDirect3DSurface9>> depthStencil_;
    std::shared_ptr<GX4::RestoreCallback> restoreCallback_;
    boost::signals2::scoped_connection connection_;
};

}  // namespace Orrery::Renderer
