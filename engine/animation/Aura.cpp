/*
 * Aura follows a 2D controller weakly and draws scaled, tinted copies of its current key frame
 * from a render slot. Init records the controller, its set and the copy spacing. Update moves the
 * first copy index by speed, wrapped into the step. DrawCopies renders the frame's mask sprites,
 * then draws copies at firstCopy, firstCopy + step and so on below count, with alpha rising and
 * scale easing towards 1 as the index grows.
 */
#include "engine/animation/Aura.h"

#include "core/system/ISystem.h"
#include "engine/animation/Actor2DTakeData.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationLayer.h"
#include "engine/animation/ControllerOf.h"
#include "engine/animation/LayerControllers.h"
#include "engine/render/CommandSlot.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {

std::shared_ptr<AnimationController2D> Controller2DOf(const Sqrat::Object& value)
{
    // dynamic_pointer_cast gives empty for controllers that are not 2D.
    return std::dynamic_pointer_cast<AnimationController2D>(GetControllerOf(value));
}

Aura::Aura(HSQUIRRELVM v)
{
    AttachSystem(v);
}

Aura::~Aura()
{
    // Disconnecting first stops the slot from calling DrawCopies while the rest of the aura is
    // torn down.
    renderConnection.disconnect();
    earlierConnections_.clear();
    controller.reset();
    set.reset();
}

void Aura::Init(const Sqrat::Object& source, std::int32_t copies, std::int32_t distance, std::int32_t drift)
{
    Init(Controller2DOf(source), copies, distance, drift);
}

void Aura::Init(const std::shared_ptr<AnimationController2D>& source, std::int32_t copies, std::int32_t distance,
                std::int32_t drift)
{
    // A null source leaves every field as it was.
    if (!source)
        return;
    controller = source;
    set = source->Set();
    count = copies;
    // A step of zero or below becomes 1, so the draw loop always advances.
    step = distance > 0 ? distance : 1;
    speed = drift;
}

void Aura::Update()
{
    // With step 4 and speed 1, firstCopy goes 0, 3, 2, 1, 0; it wraps once per call, so a speed
    // larger than the step can leave it outside 0 to step.
    firstCopy -= speed;
    if (firstCopy < 0)
        firstCopy += step;
    else if (firstCopy >= step)
        firstCopy -= step;
}

void Aura::DrawCopies()
{
    const std::shared_ptr<AnimationController2D> followed = controller.lock();
    if (count <= 0 || !followed || !system)
        return;
    Actor2DKeyFrameData* keyFrame = followed->GetCurrentKeyFrame();
    const D3DXMATRIX world = *followed->GetWorldTransform();
    const std::shared_ptr<GX4::IGraphicsContext>& context = *system->GetGraphicsContext();
    if (!keyFrame || !context)
        return;
    // Masks are rendered first, before the aura's blend is set, so the copies draw against them.
    for (IAnimationLayer* layer : keyFrame->layers)
        if (layer && layer->GetType() == IAnimationLayer::kMaskSprite)
            MaskSpriteLayerController::RenderMaskOf(*context, static_cast<MaskSpriteLayerData*>(layer));
    context->SetBlend(blend);
    const float n = static_cast<float>(count);
    DiffuseColorParameter diffuse;
    // A first index below 0 (a speed larger than the step) starts at the first copy in range.
    for (std::int32_t c = firstCopy; c < count; c += step) {
        if (c < 0)
            continue;
        const float position = static_cast<float>(c);
        // Alpha grows with the index: count 4 and c = 2 give alpha / 2, and c = 0 draws fully
        // transparent.
        diffuse.Set(*context, red, green, blue, alpha * position / n);
        // k equals scale at c = 0 and approaches 1 as c nears count: scale 2, count 4, c = 2 give
        // 1.5.
        const float k = scale - (scale - 1.0f) * position / n;
        D3DXMATRIX scaling;
        D3DXMatrixScaling(&scaling, k, k, k);
        D3DXMATRIX copy;
        // Scaling comes before the world transform, so each copy is scaled about the frame's own
        // origin and then placed where the controller is.
        D3DXMatrixMultiply(&copy, &scaling, &world);
        for (IAnimationLayer* layer : keyFrame->layers) {
            // Effect layers are skipped; every other layer is drawn as a sprite with the copy's
            // transform.
            if (!layer || layer->GetType() == IAnimationLayer::kEffect)
                continue;
            static_cast<SpriteLayerData*>(layer)->sprite.RenderWithTransform(&copy);
        }
    }
}

void Aura::ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order)
{
    if (!slot)
        return;
    // The replaced connection is kept as a scoped connection, so it stays live and is cut when the
    // aura is destroyed.
    if (renderConnection.connected())
        earlierConnections_.emplace_back(renderConnection);
    // The slot holds this raw pointer; the destructor's disconnects are what keep it from being
    // called on a dead aura.
    renderConnection = slot->Connect(order, [this] { DrawCopies(); });
}

}  // namespace Orrery
