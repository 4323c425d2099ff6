/*
 * Each Update records the followed controller's current key frame, world matrix and set into a
 * bounded ring, and DrawRecords draws every step-th record from a render slot with alpha growing
 * toward the newest. Each record holds its set, so its key frame and layers stay valid after the
 * controller moves on.
 */
#include "engine/animation/Afterimage.h"

#include "core/system/ISystem.h"
#include "engine/animation/Actor2DTakeData.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationLayer.h"
#include "engine/animation/Aura.h"
#include "engine/animation/LayerControllers.h"
#include "engine/render/CommandSlot.h"
#include "platform/graphics/IGraphicsContext.h"

namespace Orrery {

Afterimage::Afterimage(HSQUIRRELVM v)
{
    AttachSystem(v);
}

Afterimage::~Afterimage()
{
    // Disconnect first: the slot's callback captures a bare this.
    renderConnection.disconnect();
    earlierConnections_.clear();
    records_.clear();
    controller.reset();
    set.reset();
}

void Afterimage::Init(const Sqrat::Object& source, std::int32_t records, std::int32_t distance)
{
    Init(Controller2DOf(source), records, distance);
}

void Afterimage::Init(const std::shared_ptr<AnimationController2D>& source, std::int32_t records,
                      std::int32_t distance)
{
    if (!source)
        return;
    controller = source;
    set = source->Set();
    // A step below 1 would never advance the draw; a negative count holds nothing.
    step = distance > 0 ? distance : 1;
    count = records > 0 ? records : 0;
    // A count of 0 leaves no room, so Update records nothing.
    records_.set_capacity(static_cast<std::size_t>(count));  // the oldest records stay
}

void Afterimage::Update()
{
    if (const std::shared_ptr<AnimationController2D> followed = controller.lock()) {
        if (records_.capacity() == 0)
            return;
        // When the ring is full this overwrites the oldest record.
        records_.push_back(Record{followed->GetCurrentKeyFrame(), *followed->GetWorldTransform(), followed->Set()});
        return;
    }
    if (!records_.empty())
        records_.pop_front();
}

void Afterimage::DrawRecords()
{
    if (!system)
        return;
    const std::shared_ptr<GX4::IGraphicsContext>& context = *system->GetGraphicsContext();
    const std::size_t n = records_.size();
    if (!context || n == 0)
        return;
    // step is public and may have been set below 1 since Init.
    const auto distance = static_cast<std::size_t>(step > 0 ? step : 1);
    DiffuseColorParameter diffuse;
    // Starting at n % distance draws the indices congruent to n, so the newest one drawn is n -
    // distance: with n 10 and distance 3 it draws 1, 4 and 7 at 0.1, 0.4 and 0.7 of alpha.
    for (std::size_t i = n % distance; i < n; i += distance) {
        diffuse.Set(*context, red, green, blue, alpha * static_cast<float>(i) / static_cast<float>(n));
        Record& record = records_[i];
        if (!record.keyFrame)
            continue;
        for (IAnimationLayer* layer : record.keyFrame->layers) {
            if (!layer)
                continue;
            switch (layer->GetType()) {
            case IAnimationLayer::kSprite:
                // Drawn with whatever blend mode is current.
                static_cast<SpriteLayerData*>(layer)->sprite.RenderWithTransform(&record.world);
                break;
            case IAnimationLayer::kMaskSprite: {
                auto* mask = static_cast<MaskSpriteLayerData*>(layer);
                // The mask goes down first, then the sprite is drawn through it with the layer's
                // own blend.
                MaskSpriteLayerController::RenderMaskOf(*context, mask);
                context->SetBlend(mask->blend);
                mask->sprite.RenderWithTransform(&record.world);
                break;
            }
            default:
                break;
            }
        }
    }
}

void Afterimage::ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order)
{
    if (!slot)
        return;
    if (renderConnection.connected())
        earlierConnections_.emplace_back(renderConnection);
    renderConnection = slot->Connect(order, [this] { DrawRecords(); });
}

}  // namespace Orrery
