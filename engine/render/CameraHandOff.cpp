/*
 * Links cameras to the system's services. It hands matrices to the graphics context and the effect
 * manager, supplies the screen and back-buffer sizes and the picture-frame shift, and wraps D3DX
 * scaling and translation as functions that return values. Each function checks for its service
 * first, and does nothing or falls back to 1280 x 720 when the service is missing.
 */
#include "engine/render/CameraHandOff.h"

#include "core/system/ISystem.h"
#include "effect/manager/IFX.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {
namespace {

constexpr float kDefaultWidth = 1280.0f;
constexpr float kDefaultHeight = 720.0f;

GX4::IGraphics* GraphicsOf(ISystem& system)
{
    std::shared_ptr<GX4::IGraphics>* graphics = system.GetGraphics();
    // The result is null both when the system has no graphics slot and when that slot holds an
    // empty pointer.
    return graphics != nullptr ? graphics->get() : nullptr;
}

IFX* EffectsOf(ISystem& system)
{
    std::shared_ptr<IFX>* fx = system.GetFX();
    return fx != nullptr ? fx->get() : nullptr;
}

template <class Query>
void SizeOf(ISystem& system, float& width, float& height, Query query)
{
    // Defaults are written first, so without graphics the caller gets 1280 x 720. With graphics,
    // the queried integers replace them unchecked.
    width = kDefaultWidth;
    height = kDefaultHeight;
    if (GX4::IGraphics* graphics = GraphicsOf(system)) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        query(*graphics, &w, &h);
        width = static_cast<float>(w);
        height = static_cast<float>(h);
    }
}

}  // namespace

void HandViewProjection(ISystem& system, const D3DXMATRIX& viewProjection)
{
    std::shared_ptr<GX4::IGraphicsContext>* context = system.GetGraphicsContext();
    // Both the slot and the shared pointer inside it must be non-empty.
    if (context != nullptr && *context)
        (*context)->SetViewProjection(&viewProjection);
}

void HandView(ISystem& system, const D3DXMATRIX& view)
{
    // The effect manager takes the matrix as a pointer to its first float, followed by the 16
    // values in row order.
    if (IFX* fx = EffectsOf(system))
        fx->SetViewMatrix(&view.m[0][0]);
}

void HandProjection(ISystem& system, const D3DXMATRIX& projection)
{
    if (IFX* fx = EffectsOf(system))
        fx->SetProjectionMatrix(&projection.m[0][0]);
}

D3DXMATRIX ScalingMatrix(float x, float y, float z)
{
    D3DXMATRIX matrix;
    D3DXMatrixScaling(&matrix, x, y, z);
    return matrix;
}

D3DXMATRIX TranslationMatrix(float x, float y, float z)
{
    D3DXMATRIX matrix;
    D3DXMatrixTranslation(&matrix, x, y, z);
    return matrix;
}

void ScreenSize(ISystem& system, float& width, float& height)
{
    SizeOf(system, width, height, [](GX4::IGraphics& graphics, std::int32_t* w, std::int32_t* h) {
        graphics.GetScreenSize(w, h);
    });
}

void BackBufferSize(ISystem& system, float& width, float& height)
{
    SizeOf(system, width, height, [](GX4::IGraphics& graphics, std::int32_t* w, std::int32_t* h) {
        graphics.GetBackBufferSize(w, h);
    });
}

void PlaceInPictureFrame(ISystem& system, float backWidth, float backHeight, D3DXMATRIX& projection)
{
    GX4::IGraphics* graphics = GraphicsOf(system);
    if (graphics == nullptr)
        return;
    // Frame pixels become clip units at 2 per back-buffer width. A frame starting at x 160 on a
    // 1600-wide back buffer shifts x by 0.2, and y is negated because clip y points up.
    const GX4::PictureFrame frame = graphics->GetPictureFrame();
    // A picture at the corner keeps its projection bit for bit.
    if (frame.x != 0.0f || frame.y != 0.0f)
        projection *= TranslationMatrix(2.0f * frame.x / backWidth, -2.0f * frame.y / backHeight, 0.0f);
}

}  // namespace Orrery
