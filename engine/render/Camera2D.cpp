/*
 * Maps the world rectangle (left, top, right, bottom) onto width x height pixels through the view.
 * The projection then maps those pixels onto clip space: of a render target when its size is set,
 * otherwise of the back buffer placed in the picture frame. Each Update method recomputes its part
 * and hands on view * projection. Connected slots rerun the full update whenever they execute.
 */
#include "engine/render/Camera2D.h"

#include "core/system/ISystem.h"
#include "engine/render/CameraHandOff.h"
#include "engine/render/CommandSlot.h"

#include <algorithm>

namespace Orrery {

Camera2D::Camera2D(HSQUIRRELVM v)
{
    AttachSystem(v);
    ScreenSize(*system, width, height);
    right = width;
    bottom = height;
    // For a 1280 x 720 screen, depth is 1280, so the projection scales z by 1/1280.
    depth = std::max(width, height);
    UpdateViewProjectionMatrix();
}

Camera2D::~Camera2D()
{
    for (boost::signals2::connection& connection : connections_)
        connection.disconnect();
}

void Camera2D::ComputeView()
{
    // With row vectors, points move by (-left, -top) first and are scaled after. With left 0,
    // right 640 and width 1280, world x 320 becomes pixel 640. This needs right != left and bottom
    // != top.
    view_ = TranslationMatrix(-left, -top, 0.0f) * ScalingMatrix(width / (right - left), height / (bottom - top), 1.0f);
}

void Camera2D::ComputeProjection()
{
    if (renderTargetWidth != 0.0f && renderTargetHeight != 0.0f) {
        projection_ = ScalingMatrix(2.0f / renderTargetWidth, -2.0f / renderTargetHeight, 1.0f / depth) *
                      TranslationMatrix(2.0f * offsetX / renderTargetWidth, -2.0f * offsetY / renderTargetHeight, 0.0f);
    } else {
        float backWidth = 0.0f;
        float backHeight = 0.0f;
        BackBufferSize(*system, backWidth, backHeight);
        // The offset's signs are the reverse of the render-target case.
        projection_ = ScalingMatrix(2.0f / backWidth, -2.0f / backHeight, 1.0f / depth) *
                      TranslationMatrix(-2.0f * offsetX / backWidth, 2.0f * offsetY / backHeight, 0.0f);
        PlaceInPictureFrame(*system, backWidth, backHeight, projection_);
    }
    // With no offset, pixel (0, 0) of a 1280 x 720 target ends at clip (-1, 1) and pixel (1280,
    // 720) at (1, -1). A z from -depth/2 to depth/2 lands in 0..1.
    projection_ *= TranslationMatrix(-1.0f, 1.0f, 0.5f);
}

void Camera2D::UpdateViewMatrix()
{
    ComputeView();
    viewProjection_ = view_ * projection_;
    HandViewProjection(*system, viewProjection_);
    HandView(*system, view_);
}

void Camera2D::UpdateProjectionMatrix()
{
    ComputeProjection();
    viewProjection_ = view_ * projection_;
    HandViewProjection(*system, viewProjection_);
    HandProjection(*system, projection_);
}

void Camera2D::UpdateViewProjectionMatrix()
{
    ComputeView();
    ComputeProjection();
    viewProjection_ = view_ * projection_;
    HandViewProjection(*system, viewProjection_);
    HandView(*system, view_);
    HandProjection(*system, projection_);
}

void Camera2D::ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order)
{
    if (slot)
        connections_.emplace_back(slot->Connect(order, [this] { UpdateViewProjectionMatrix(); }));
}

}  // namespace Orrery
