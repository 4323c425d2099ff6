#pragma once

#include "core/system/Object.h"
#include "host/d3d9/D3DXMath.h"
#include "platform/graphics/RECTF.h"

#include <boost/signals2/connection.hpp>

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orrery {

namespace Renderer {
class CommandSlot;
}

// Maps the rectangle (left, top, right, bottom) of the 2D world onto width x height pixels of the
// screen or of a render target. It also carries the screen rectangle and the edge masks that
// actor movement reads. Hands its matrices on as Camera3D does. Game thread only.
class Camera2D : public GX4::RECTF, public std::enable_shared_from_this<Camera2D>, public Object {
public:
    explicit Camera2D(HSQUIRRELVM v);
    ~Camera2D() override;

    void UpdateViewMatrix();
    void UpdateProjectionMatrix();
    void UpdateViewProjectionMatrix();
    // Keeps every connection.
    void ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order);

    const D3DXMATRIX& View() const { return view_; }
    const D3DXMATRIX& Projection() const { return projection_; }
    const D3DXMATRIX& ViewProjection() const { return viewProjection_; }

    float x = 0.0f;
    float y = 0.0f;
    float cx = 0.0f;
    float cy = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float depth = 0.0f;
    float renderTargetWidth = 0.0f;
    float renderTargetHeight = 0.0f;
    std::int32_t updateGroup = -1;
    std::int32_t groupLeft = 0;
    std::int32_t groupTop = 0;
    std::int32_t groupRight = 0;
    std::int32_t groupBottom = 0;

private:
    void ComputeView();
    void ComputeProjection();

    D3DXMATRIX view_;
    D3DXMATRIX projection_;
    D3DXMATRIX viewProjection_;
    std::vector<boost::signals2::connection> connections_;  // cut when the camera goes
};

}  // namespace Orrery
