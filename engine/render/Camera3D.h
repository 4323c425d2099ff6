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

// A perspective camera given by eye, target and up. Each update hands the view-projection to
// the graphics context and the view and projection to the effect manager; connected to a
// command slot, it recomputes them whenever the slot executes. Game thread only.
class Camera3D : public GX4::RECTF, public std::enable_shared_from_this<Camera3D>, public Object {
public:
    explicit Camera3D(HSQUIRRELVM v);
    ~Camera3D() override;

    void UpdateViewMatrix();
    void UpdateProjectionMatrix();
    void UpdateViewProjectionMatrix();
    // Keeps every connection: a camera may draw in several slots, or twice in one.
    void ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order);
    // The camera's rotation: the inverse view without its translation.
    D3DXMATRIX BillboardMatrix() const;

    const D3DXMATRIX& View() const { return view_; }
    const D3DXMATRIX& Projection() const { return projection_; }
    const D3DXMATRIX& ViewProjection() const { return viewProjection_; }

    float width = 0.0f;
    float height = 0.0f;
    float renderTargetWidth = 0.0f;
    float renderTargetHeight = 0.0f;
    D3DXVECTOR3 eye{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 at{1.0f, 0.0f, 0.0f};
    D3DXVECTOR3 up{0.0f, -1.0f, 0.0f};
    float zNear = 1.0f;
    float zFar = 256.0f;
    float fov = 0.7853982f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    std::int32_t updateGroup = -1;

private:
    void ComputeView();
    // offsetSign: +1 for UpdateProjectionMatrix, -1 for UpdateViewProjectionMatrix.
    void ComputeProjection(float offsetSign);

    D3DXMATRIX view_;
    D3DXMATRIX projection_;
    D3DXMATRIX viewProjection_;
    std::vector<boost::signals2::connection> connections_;  // cut when the camera goes
};

}  // namespace Orrery
