/*
 * Builds a perspective view from eye, at and up, and a projection for width x height pixels placed
 * in a render target or in the framed back buffer. Each Update method recomputes its part,
 * rebuilds view * projection and hands the matrices on. The constructor runs the full update once,
 * so the getters return set matrices from the start.
 */
#include "engine/render/Camera3D.h"

#include "core/system/ISystem.h"
#include "engine/render/CameraHandOff.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {
Camera3D::Camera3D(HSQUIRRELVM v)
{
    AttachSystem(v);
    ScreenSize(*system, width, height);
    UpdateViewProjectionMatrix();
}

Camera3D::~Camera3D()
{
    for (boost::signals2::connection& connection : connections_)
        connection.disconnect();
}

void Camera3D::ComputeView()
{
    D3DXMatrixLookAtLH(&view_, &eye, &at, &up);
}

void Camera3D::ComputeProjection(float offsetSign)
{
    float backWidth = 0.0f;
    float backHeight = 0.0f;
    BackBufferSize(*system, backWidth, backHeight);
    const bool toTarget = renderTargetWidth != 0.0f && renderTargetHeight != 0.0f;
    const float targetWidth = toTarget ? renderTargetWidth : backWidth;
    const float targetHeight = toTarget ? renderTargetHeight : backHeight;

    D3DXMatrixPerspectiveFovLH(&projection_, fov, width / height, zNear, zFar);
    projection_ *= ScalingMatrix(width / targetWidth, height / targetHeight, 1.0f);
    // These two steps shrink and shift the picture into the target's top-left width x height
    // pixels. A 1280 x 720 camera on a 2560 x 1440 target is scaled by 0.5 and moved by -0.5 in x
    // and 0.5 in y, covering clip x -1..0 and y 0..1.
    projection_ *= TranslationMatrix((width - targetWidth) / targetWidth, -(height - targetHeight) / targetHeight, 0.0f);
    // The offset is in back-buffer pixels even when drawing to a render target.
    projection_ *= TranslationMatrix(offsetSign * 2.0f * offsetX / backWidth, -offsetSign * 2.0f * offsetY / backHeight, 0.0f);
    if (!toTarget)
        PlaceInPictureFrame(*system, backWidth, backHeight, projection_);
}

void Camera3D::UpdateViewMatrix()
{
    ComputeView();
    viewProjection_ = view_ * projection_;
    HandViewProjection(*system, viewProjection_);
    HandView(*system, view_);
}

void Camera3D::UpdateProjectionMatrix()
{
    ComputeProjection(1.0f);
    viewProjection_ = view_ * projection_;
    HandViewProjection(*system, viewProjection_);
    HandProjection(*system, projection_);
}

void Camera3D::UpdateViewProjectionMatrix()
{
    ComputeView();
    // The sign here is -1, so an offsetX of 64 on a 1280-wide back buffer moves clip x by -0.1;
    // UpdateProjectionMatrix moves it by +0.1.
    ComputeProjection(-1.0f);
    viewProjection_ = view_ * projection_;
    HandViewProjection(*system, viewProjection_);
    HandView(*system, view_);
    HandProjection(*system, projection_);
}

void Camera3D::ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order)
{
    if (slot)
        connections_.emplace_back(slot->Connect(order, [this] { UpdateViewProjectionMatrix(); }));
}

D3DXMATRIX Camera3D::BillboardMatrix() const
{
    D3DXMATRIX billboard;
    D3DXMatrixInverse(&billboard, nullptr, &view_);
    // Row 3 holds the translation in D3DX's row-vector layout, so zeroing it leaves only the
    // rotation.
    billboard.m[3][0] = 0.0f;
    billboard.m[3][1] = 0.0f;
    billboard.m[3][2] = 0.0f;
    return billboard;
}

}  // namespace Orrery
