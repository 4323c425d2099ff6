/*
 * Plays one animation set, tracking a motion, a take within it and a key frame within that take,
 * with time kept in hundredths of a frame. SetMotion, SetTake and SetKeyFrame jump directly to a
 * point. Update and SetFrame move takeTime_, and NextKeyFrame walks forward through key frames: it
 * wraps looping takes and hands the end of other takes to EndTake, which moves to the next take or
 * reports the end of the motion. Every key frame change goes through ApplyKeyFrame, which
 * refreshes the collision entries and swaps in one layer controller per layer. PrepareDraw copies
 * world, colour, filter and key frame into drawn_, which the Draw calls read, so drawing reflects
 * the last PrepareDraw.
 */
#include "engine/animation/AnimationController2D.h"

#include <cstring>

#include "core/system/ISystem.h"
#include "effect/manager/IFX.h"
#include "effect/manager/IFXEffect.h"
#include "engine/animation/ActorCollisionData.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/LayerControllers.h"
#include "platform/graphics/IGraphicsContext.h"
#include "platform/graphics/effect/D3D9Effect.h"
#include "platform/graphics/effect/D3DXEffect.h"

namespace Orrery {

namespace {

// Walks from the first take of take's motion n takes forward; null past the chain.
Actor2DTakeData* TakeOfMotion(Actor2DTakeData* take, std::int32_t n)
{
    if (!take || n < 0)
        return nullptr;
    // Rewinds to the head of the chain first, so n counts from the motion's first take whichever
    // take of it is passed: given the third take, n = 1 yields the second.
    while (take->previous)
        take = take->previous;
    // The loop stops once take is null, so an n past the last take returns null rather than
    // reading past the chain.
    for (std::int32_t i = 0; i < n && take; ++i)
        take = take->next;
    return take;
}

// Times are 32-bit in the data; f x 100 wraps as the data's own arithmetic would.
std::int32_t Hundredths(std::int32_t frame)
{
    // The product is formed in 64 bits and then truncated to 32. So 3 gives 300, but 21474837
    // gives 2147483700, which exceeds the int32 range and wraps to -2147483596.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(frame) * 100));
}

}  // namespace

AnimationController2D::AnimationController2D(HSQUIRRELVM v, Actor2D* controllerOwner)
    : AnimationControllerBase(controllerOwner)
{
    // Both matrices start as identity, so drawing before SetWorldTransform and PrepareDraw applies
    // no transform.
    D3DXMatrixIdentity(&world_);
    D3DXMatrixIdentity(&drawn_.world);
    AttachSystem(v);
}

AnimationController2D::~AnimationController2D()
{
    ReleaseLayerControllers();
    // The entries point at this controller's transforms: they go first.
    ClearCollision();
}

void AnimationController2D::SetColor(float alpha, float red, float green, float blue)
{
    // Arguments arrive alpha first but are stored red, green, blue, alpha, the order PrepareDraw
    // hands to effects and DrawLayers to the diffuse parameter.
    color_[0] = red;
    color_[1] = green;
    color_[2] = blue;
    color_[3] = alpha;
}

bool AnimationController2D::SetMotion(std::int32_t newMotion, std::int32_t takeIndex)
{
    if (!set_)
        return false;
    Actor2DTakeData* first = set_->FindTake(newMotion);
    // A motion or take that is not there changes nothing.
    if (!first || !TakeOfMotion(first, takeIndex))
        return false;
    // take_ must point into the new motion before SetTake, because SetTake counts takeIndex along
    // take_'s chain. The check above already proved that take exists.
    motion = newMotion;
    take_ = first;
    return SetTake(takeIndex);
}

bool AnimationController2D::SetTake(std::int32_t takeIndex)
{
    // This counts within the current motion only. With no take_ it fails and nothing changes.
    Actor2DTakeData* selected = TakeOfMotion(take_, takeIndex);
    if (!selected)
        return false;
    keyTake = takeIndex;
    take_ = selected;
    // Old controllers are released and keyFrameData_ cleared, so the ApplyKeyFrame inside
    // SetKeyFrame(0) builds every controller anew. If the take has no key frames, SetKeyFrame
    // fails, keyFrameData_ stays null and Update does nothing, yet true is still returned.
    ReleaseLayerControllers();
    keyFrameData_ = nullptr;
    SetKeyFrame(0);
    return true;
}

bool AnimationController2D::SetKeyFrame(std::int32_t index)
{
    if (!take_ || index < 0 || static_cast<std::size_t>(index) >= take_->keyFrames.size())
        return false;
    keyFrameData_ = &take_->keyFrames[static_cast<std::size_t>(index)];
    keyFrame = index;
    // endTime is the cumulative end of each key frame within the take, so key frame i starts at
    // key frame i - 1's end. With ends 500 and 1200, SetKeyFrame(1) puts both counters at 500, and
    // GetFrame returns 5.
    frameCounter_ = takeTime_ = index > 0 ? take_->keyFrames[static_cast<std::size_t>(index) - 1].endTime : 0;
    ApplyKeyFrame();
    return true;
}

void AnimationController2D::SetFrame(std::int32_t frame)
{
    if (!take_ || !keyFrameData_)
        return;
    // frameCounter_ is set even when the take has no length, so GetFrame reflects the request
    // while the key frame stays unchanged.
    frameCounter_ = Hundredths(frame);
    const std::int32_t old = takeTime_;
    // A take without length stays where it is.
    if (take_->frameTotal <= 0)
        return;
    // Wraps into the take: with frameTotal 1000, frame 13 gives 1300 % 1000 = 300. A negative
    // frame gives a time of zero or below, since % keeps the dividend's sign.
    takeTime_ = frameCounter_ % take_->frameTotal;
    // Going backwards, the key frame steps down while the time lies before the previous key
    // frame's end. With ends 500, 1200 and 1800, at key frame 2 with time 300, it steps down to
    // key frame 0.
    if (takeTime_ < old) {
        bool stepped = false;
        while (keyFrame > 0 && takeTime_ < take_->keyFrames[static_cast<std::size_t>(keyFrame) - 1].endTime) {
            --keyFrame;
            stepped = true;
        }
        // The key frame is re-applied only when the index actually moved.
        if (stepped) {
            keyFrameData_ = &take_->keyFrames[static_cast<std::size_t>(keyFrame)];
            ApplyKeyFrame();
        }
    } else if (takeTime_ >= keyFrameData_->endTime) {
        // Going forward, NextKeyFrame may pass several key frames and, in a take that does not
        // loop, end the take.
        NextKeyFrame();
    }
}

void AnimationController2D::Update()
{
    if (!keyFrameData_)
        return;
    // The default speed of 100 advances one frame per Update. frameCounter_ is never wrapped;
    // takeTime_ is wrapped only in NextKeyFrame and SetFrame.
    frameCounter_ += speed_;
    takeTime_ += speed_;
    if (takeTime_ >= keyFrameData_->endTime)
        NextKeyFrame();
}

void AnimationController2D::NextKeyFrame()
{
    // started lets a take that does not loop tell whether any key frame was passed before it
    // ended.
    Actor2DKeyFrameData* const started = keyFrameData_;
    const std::size_t count = take_->keyFrames.size();
    // The loop advances until the time falls before the current key frame's end. With ends 500 and
    // 1200, looping with frameTotal 1200 at key frame 1 and time 1250: there is no key frame 2, so
    // it goes to key frame 0 with time 50, which is under 500, and the loop stops.
    do {
        const auto next = static_cast<std::size_t>(keyFrame) + 1;
        if (next < count) {
            keyFrame = static_cast<std::int32_t>(next);
            keyFrameData_ = &take_->keyFrames[next];
            // In a do-while, continue jumps to the condition, so the next key frame is tested
            // against the same time.
            continue;
        }
        if (!take_->loop) {
            // Key frames passed on the way to the end are shown before the take ends.
            if (keyFrameData_ != started)
                ApplyKeyFrame();
            // EndTake may replace take_ and key frames. Returning here avoids applying this take's
            // key frame after that.
            EndTake();
            return;
        }
        keyFrame = 0;
        keyFrameData_ = &take_->keyFrames[0];
        // A take without length never wraps: it stays on its first key frame.
        if (take_->frameTotal <= 0)
            break;
        takeTime_ %= take_->frameTotal;
    } while (takeTime_ >= keyFrameData_->endTime);
    // Applied once after the walk, not for each key frame skipped.
    ApplyKeyFrame();
}

void AnimationController2D::EndTake()
{
    // If the hook switched take or motion itself, for example through SetMotion, its choice stands
    // and the automatic advance is skipped.
    if (endTakeHook) {
        Actor2DTakeData* const before = take_;
        endTakeHook();
        if (take_ != before)
            return;
    }
    if (take_ && take_->next) {
        // keyTake is kept equal to take_'s position in the motion's chain.
        ++keyTake;
        take_ = take_->next;
        ReleaseLayerControllers();
        keyFrameData_ = nullptr;
        SetKeyFrame(0);
        return;
    }
    // With no further take, only the motion-end hook runs, and take_ and keyFrameData_ stay on the
    // last key frame.
    if (endMotionHook)
        endMotionHook();
}

void AnimationController2D::ApplyKeyFrame()
{
    // Entries are rebuilt before the transform update, so entries that just came into use get
    // world transforms in the same call.
    RebuildCollision();
    UpdateCollisionTransforms();
    // spareControllers_ becomes the new list to avoid allocating each time. After the swap it
    // holds the old controllers, which are released and then cleared while keeping its capacity.
    std::vector<IAnimationLayerController*>& fresh = spareControllers_;
    // There is one slot per layer. Null or unknown layers leave null, and with no key frame the
    // list is empty, so every old controller is released.
    fresh.assign(keyFrameData_ ? keyFrameData_->layers.size() : 0, nullptr);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        IAnimationLayer* layer = keyFrameData_->layers[i];
        if (!layer)
            continue;
        switch (layer->GetType()) {
        case IAnimationLayer::kSprite:
            fresh[i] = ReuseOrMake<SpriteLayerController>(i, static_cast<SpriteLayerData*>(layer));
            break;
        case IAnimationLayer::kMaskSprite:
            fresh[i] = ReuseOrMake<MaskSpriteLayerController>(i, static_cast<MaskSpriteLayerData*>(layer));
            break;
        case IAnimationLayer::kEffect: {
            // An effect of the same layer keeps running across the take's key frames.
            for (IAnimationLayerController*& old : layerControllers_)
                if (old && old->GetType() == IAnimationLayerController::kEffect &&
                    static_cast<FXLayerController*>(old)->layer == layer) {
                    fresh[i] = old;
                    old = nullptr;
                    break;
                }
            if (fresh[i])
                break;
            auto* effectLayer = static_cast<FXLayerData*>(layer);
            // Without an FX system or an effect binary, no effect is created here. PrepareDraw
            // skips controllers whose effect is null.
            FXLayerController* controller = FXLayerController::Make(effectLayer);
            const std::shared_ptr<IFX>& fx = *system->GetFX();
            if (fx && effectLayer->binary)
                controller->effect = fx->CreateEffect(effectLayer->binary);
            fresh[i] = controller;
            break;
        }
        default:
            break;
        }
    }
    // Controllers taken over were nulled in the old list, so only the leftovers are released.
    layerControllers_.swap(fresh);
    for (IAnimationLayerController* old : fresh)
        if (old)
            old->Release();
    fresh.clear();
}

template <class Controller, class Layer>
IAnimationLayerController* AnimationController2D::ReuseOrMake(std::size_t slot, Layer* layer)
{
    // A sprite controller holds nothing but its layer, so the one in the same slot is as good as
    // a new one: it is taken over instead of going back to its pool.
    if (slot < layerControllers_.size()) {
        IAnimationLayerController*& old = layerControllers_[slot];
        // A controller is reused only when the same slot held a controller of the same type.
        // Nulling the old slot keeps ApplyKeyFrame from releasing it.
        if (old && old->GetType() == Controller::kType) {
            auto* controller = static_cast<Controller*>(old);
            old = nullptr;
            controller->layer = layer;
            return controller;
        }
    }
    return Controller::Make(layer);
}

void AnimationController2D::ReleaseLayerControllers()
{
    for (IAnimationLayerController* controller : layerControllers_)
        if (controller)
            controller->Release();
    // Clearing after release leaves no pointers to released controllers in the list.
    layerControllers_.clear();
}

void AnimationController2D::LookupKeyFrame(std::int32_t lookupMotion, std::int32_t takeIndex,
                                           std::int32_t keyFrameIndex, std::int32_t argument)
{
    // Reads any motion, take and key frame without touching playback. Invalid indices return
    // silently, and OnKeyFrameLookup does nothing unless overridden.
    if (!set_)
        return;
    // A motion that FindTake does not find gives null here, since TakeOfMotion returns null for a
    // null take.
    Actor2DTakeData* take = TakeOfMotion(set_->FindTake(lookupMotion), takeIndex);
    if (!take || keyFrameIndex < 0 || static_cast<std::size_t>(keyFrameIndex) >= take->keyFrames.size())
        return;
    OnKeyFrameLookup(&take->keyFrames[static_cast<std::size_t>(keyFrameIndex)], argument);
}

std::int32_t AnimationController2D::GetFrameTotal()
{
    return take_ ? take_->frameTotal : 0;
}

std::int32_t AnimationController2D::GetTakeValue(std::int32_t i)
{
    // Only two take values exist. Out-of-range indices or no take give 0, the same as a stored 0.
    return take_ && i >= 0 && i < 2 ? take_->takeValues[i] : 0;
}

std::int32_t AnimationController2D::GetKeyFrameFlag(std::int32_t i)
{
    return keyFrameData_ && i >= 0 && i < 2 ? keyFrameData_->flags[i] : 0;
}

std::int32_t AnimationController2D::GetKeyFrameValue(std::int32_t i)
{
    return keyFrameData_ && i >= 0 && i < Actor2DKeyFrameData::kValueCount ? keyFrameData_->values[i] : 0;
}

std::int32_t AnimationController2D::GetPointX(std::int32_t i)
{
    return keyFrameData_ && i >= 0 && i < Actor2DKeyFrameData::kPointCount ? keyFrameData_->pointX[i] : 0;
}

std::int32_t AnimationController2D::GetPointY(std::int32_t i)
{
    return keyFrameData_ && i >= 0 && i < Actor2DKeyFrameData::kPointCount ? keyFrameData_->pointY[i] : 0;
}

void AnimationController2D::SetWorldTransform(const D3DXMATRIX* matrix)
{
    // This takes effect on drawing only after the next PrepareDraw copies it into drawn_.
    world_ = *matrix;
}

void AnimationController2D::PrepareDraw()
{
    // The snapshot is what DrawLayers reads. Effects are positioned here rather than at draw time.
    drawn_.keyFrame = keyFrameData_;
    drawn_.world = world_;
    std::copy(std::begin(color_), std::end(color_), drawn_.color);
    drawn_.filter = filter_;
    for (IAnimationLayerController* controller : layerControllers_) {
        if (!controller || controller->GetType() != IAnimationLayerController::kEffect)
            continue;
        auto* effectController = static_cast<FXLayerController*>(controller);
        if (!effectController->effect)
            continue;
        D3DXMATRIX placement;
        // D3DX multiplies row vectors, so the layer's own transform applies first, then the
        // controller's world.
        D3DXMatrixMultiply(&placement, &effectController->layer->transform, &drawn_.world);
        effectController->effect->SetWorldMatrix(&placement);
        effectController->effect->SetColor(color_[0], color_[1], color_[2], color_[3]);
        // Effects receive time in frames: a take time of 250 gives 2.5.
        effectController->effect->SetFrame(static_cast<float>(takeTime_) * 0.01f);
    }
}

void AnimationController2D::DrawLayers(const D3DXMATRIX& world)
{
    // Nothing is drawn until a PrepareDraw has run with a key frame.
    if (!drawn_.keyFrame)
        return;
    const std::shared_ptr<GX4::IGraphicsContext>& context = *system->GetGraphicsContext();
    if (!context)
        return;
    diffuse_.Set(*context, drawn_.color[0], drawn_.color[1], drawn_.color[2], drawn_.color[3]);
    context->SetFilter(static_cast<D3DTEXTUREFILTERTYPE>(drawn_.filter));
    // The controller list is the live one, not snapshotted, drawn with the snapshot's colour and
    // filter.
    for (IAnimationLayerController* controller : layerControllers_)
        if (controller)
            controller->Draw(*context, &world);
}

void AnimationController2D::Draw()
{
    DrawLayers(drawn_.world);
}

void AnimationController2D::DrawTransformed(const D3DXMATRIX* matrix)
{
    D3DXMATRIX world;
    // The extra matrix applies after the controller's world, so DrawAt(x, y) offsets the drawn
    // result by (x, y).
    D3DXMatrixMultiply(&world, &drawn_.world, matrix);
    DrawLayers(world);
}

void AnimationController2D::DrawAt(float x, float y)
{
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, x, y, 0.0f);
    DrawTransformed(&translation);
}

void AnimationController2D::RebuildEntries(Entries& entries, std::int32_t& count, const std::vector<KeyFrameBox>& boxes,
                                           const btTransform* transform)
{
    // Entries are only added, never removed. count marks how many are in use, and those past it
    // are kept for later reuse. A new entry gets its position as index and follows the transform
    // given here.
    const std::int32_t before = count;
    count = static_cast<std::int32_t>(boxes.size());
    while (entries.size() < boxes.size())
        entries.push_back(std::make_shared<ActorCollisionData>(static_cast<std::int32_t>(entries.size()), owner,
                                                               transform));
    // Entries out of use were not followed when the controller moved.
    for (std::int32_t i = before; i < count; ++i) {
        entries[static_cast<std::size_t>(i)]->worldStale = true;
        entriesStale_ = true;
    }
    RescaleEntries(entries, count, boxes);
}

namespace {

// Equal bit for bit (so 0 and -0 differ and a NaN equals itself): an entry is left alone only
// when writing would store the same bits.
bool SameBits(btScalar a, btScalar b)
{
    // std::bit_cast compiles only if btScalar is 4 bytes, i.e. single precision.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The x, y and z of a and b, bit for bit.
bool SameBits(const btVector3& a, const btVector3& b)
{
    return SameBits(a.x(), b.x()) && SameBits(a.y(), b.y()) && SameBits(a.z(), b.z());
}

bool SameTransform(const btTransform& transform, const btMatrix3x3& basis, const btVector3& origin)
{
    const btMatrix3x3& current = transform.getBasis();
    return SameBits(transform.getOrigin(), origin) && SameBits(current[0], basis[0]) &&
           SameBits(current[1], basis[1]) && SameBits(current[2], basis[2]);
}

// Sets row to (x, y, z, 0) as btVector3::setValue does; true when that changed it.
bool SetRow(btVector3& row, btScalar x, btScalar y, btScalar z)
{
    if (SameBits(row.x(), x) && SameBits(row.y(), y) && SameBits(row.z(), z) && SameBits(row.w(), 0))
        return false;
    row.setValue(x, y, z);
    return true;
}

}  // namespace

void AnimationController2D::RescaleEntries(Entries& entries, std::int32_t count, const std::vector<KeyFrameBox>& boxes)
{
    // Scaling applies to box origins and half extents, never to the basis.
    const btScalar sx = collisionScaling_.x();
    const btScalar sy = collisionScaling_.y();
    const btScalar sz = collisionScaling_.z();
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < boxes.size(); ++i) {
        const KeyFrameBox& box = boxes[static_cast<std::size_t>(i)];
        ActorCollisionData& entry = *entries[static_cast<std::size_t>(i)];
        // Consecutive key frames often keep their boxes: an unchanged entry keeps its world
        // transform too, so the values are compared before they are written.
        btMatrix3x3& basis = entry.local.getBasis();
        bool changed = SetRow(basis[0], box.basis[0][0], box.basis[0][1], box.basis[0][2]);
        changed |= SetRow(basis[1], box.basis[1][0], box.basis[1][1], box.basis[1][2]);
        changed |= SetRow(basis[2], box.basis[2][0], box.basis[2][1], box.basis[2][2]);
        // Origins scale per axis: origin (10, 0, 0) with scaling (2, 1, 1) becomes (20, 0, 0).
        changed |= SetRow(entry.local.getOrigin(), box.origin[0] * sx, box.origin[1] * sy, box.origin[2] * sz);
        if (changed) {
            entry.worldStale = true;
            entriesStale_ = true;
        }
        // Boxes of one size through a take are common; rescaling a shape is not free.
        const btScalar x = box.halfExtents[0] * sx;
        const btScalar y = box.halfExtents[1] * sy;
        const btScalar z = box.halfExtents[2] * sz;
        const btVector3& current = entry.shape->getLocalScaling();
        // Compared with ==, unlike the bit test above, so 0 and -0 count as the same scaling here.
        if (!(current.x() == x && current.y() == y && current.z() == z && current.w() == 0)) {
            // The library works a box's extents out from its last scaling, so a scaling of 0
            // would leave them not-a-number for good. A unit box without margin has the
            // scaling for its extents (which is what the library computes from any other).
            entry.shape->setLocalScaling(btVector3(x, y, z));
            entry.shape->setImplicitShapeDimensions(entry.shape->getLocalScaling());
        }
    }
}

void AnimationController2D::UpdateCollisionTransforms()
{
    // A moved transform forces every entry in use to update. Otherwise only entries flagged stale
    // are updated.
    const bool all = collisionMoved_;
    // Nothing moved and no entry changed: the entries are not even read.
    if (!all && !entriesStale_)
        return;
    collisionMoved_ = false;
    entriesStale_ = false;
    // Only entries below each count are visited; entries out of use are refreshed when
    // RebuildEntries marks them again.
    for (auto [entries, count] : {std::pair{&bodyEntries, bodyCount}, std::pair{&firstEntries, firstCount},
                                  std::pair{&secondEntries, secondCount}})
        for (std::int32_t i = 0; i < count; ++i) {
            ActorCollisionData& entry = *(*entries)[static_cast<std::size_t>(i)];
            if (all || entry.worldStale)
                UpdateEntryTransform(entry);
        }
}

namespace {

bool SameBoxes(const std::vector<KeyFrameBox>& a, const std::vector<KeyFrameBox>& b)
{
    // This compares raw bytes, the bit-for-bit test EntriesHoldTheseBoxes needs. Empty vectors
    // skip memcmp, since data() may then be null.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(KeyFrameBox)) == 0);
}

bool InUse(const AnimationControllerBase::Entries& entries, std::int32_t count, const std::vector<KeyFrameBox>& boxes)
{
    // The in-use count must match this key frame's boxes, and enough entries must exist to hold
    // them.
    return static_cast<std::size_t>(count) == boxes.size() && entries.size() >= boxes.size();
}

}  // namespace

bool AnimationController2D::EntriesHoldTheseBoxes() const
{
    // No record, or boxes from another take, always forces a rebuild. Init and SetCollisionScaling
    // clear the record.
    if (!boxesFrame_ || boxesTake_ != take_)
        return false;
    // On the same key frame again, the boxes are identical, so only the counts are checked.
    if (boxesFrame_ == keyFrameData_)
        return InUse(bodyEntries, bodyCount, keyFrameData_->bodyBox) &&
               InUse(firstEntries, firstCount, keyFrameData_->firstBoxes) &&
               InUse(secondEntries, secondCount, keyFrameData_->secondBoxes);
    return SameBoxes(boxesFrame_->bodyBox, keyFrameData_->bodyBox) &&
           SameBoxes(boxesFrame_->firstBoxes, keyFrameData_->firstBoxes) &&
           SameBoxes(boxesFrame_->secondBoxes, keyFrameData_->secondBoxes) &&
           InUse(bodyEntries, bodyCount, keyFrameData_->bodyBox) &&
           InUse(firstEntries, firstCount, keyFrameData_->firstBoxes) &&
           InUse(secondEntries, secondCount, keyFrameData_->secondBoxes);
}

void AnimationController2D::RebuildCollision()
{
    if (!keyFrameData_)
        return;
    // Consecutive key frames often keep their boxes: then every entry already holds what a
    // rebuild would write, and is left untouched.
    if (!EntriesHoldTheseBoxes()) {
        // Body boxes follow bodyTransform_, which has no rotation; the other two lists follow
        // rotatedTransform_.
        RebuildEntries(bodyEntries, bodyCount, keyFrameData_->bodyBox, &bodyTransform_);
        RebuildEntries(firstEntries, firstCount, keyFrameData_->firstBoxes, &rotatedTransform_);
        RebuildEntries(secondEntries, secondCount, keyFrameData_->secondBoxes, &rotatedTransform_);
    }
    // The record is taken even when the rebuild was skipped, so the next comparison is against
    // this key frame.
    boxesTake_ = take_;
    boxesFrame_ = keyFrameData_;
    // The hook runs on every applied key frame, whether or not anything was rebuilt.
    if (collisionChangedHook)
        collisionChangedHook();
}

void AnimationController2D::SetCollisionTransform(const float* position, const float* rotation)
{
    // Takes the upper-left 3x3 of a 16-float matrix, skipping every fourth element.
    const btVector3 origin(position[0], position[1], position[2]);
    const btMatrix3x3 given(rotation[0], rotation[1], rotation[2], rotation[4], rotation[5], rotation[6], rotation[8],
                            rotation[9], rotation[10]);
    // The given rotation comes first, then the rotation set by SetCollisionRotation.
    const btMatrix3x3 basis = given * collisionRotation_;
    // The same transforms bit for bit (an actor standing, or updated twice in a tick) leave the
    // entries' world transforms as they are.
    if (SameTransform(bodyTransform_, btMatrix3x3::getIdentity(), origin) &&
        SameTransform(rotatedTransform_, basis, origin))
        return;
    // Only the flag is set here; entries pick up the new transforms at the next
    // UpdateCollisionTransforms.
    collisionMoved_ = true;
    bodyTransform_.setIdentity();
    bodyTransform_.setOrigin(origin);
    rotatedTransform_.setBasis(basis);
    rotatedTransform_.setOrigin(origin);
}

void AnimationController2D::SetCollisionRotation(float x, float y, float z)
{
    collisionRotation_.setEulerZYX(x, y, z);
    // Unlike SetCollisionTransform, this updates the rotated entries at once; body entries do not
    // use this rotation.
    rotatedTransform_.setBasis(bodyTransform_.getBasis() * collisionRotation_);
    for (auto [entries, count] : {std::pair{&firstEntries, firstCount}, std::pair{&secondEntries, secondCount}})
        for (std::int32_t i = 0; i < count; ++i)
            UpdateEntryTransform(*(*entries)[static_cast<std::size_t>(i)]);
}

void AnimationController2D::SetCollisionScaling(float x, float y, float z)
{
    collisionScaling_ = btVector3(x, y, z);
    // The body boxes keep the old scaling until the next rebuild.
    boxesFrame_ = nullptr;
    if (!keyFrameData_)
        return;
    // Only the rotated lists are rescaled here. Clearing boxesFrame_ above makes the next key
    // frame rebuild all three.
    RescaleEntries(firstEntries, firstCount, keyFrameData_->firstBoxes);
    RescaleEntries(secondEntries, secondCount, keyFrameData_->secondBoxes);
    for (auto [entries, count] : {std::pair{&firstEntries, firstCount}, std::pair{&secondEntries, secondCount}})
        for (std::int32_t i = 0; i < count; ++i)
            UpdateEntryTransform(*(*entries)[static_cast<std::size_t>(i)]);
}

GX4::TextureHandle* AnimationController2D::GetTexture()
{
    // The texture comes from the first layer when it is a plain sprite, otherwise from the shared
    // empty handle.
    if (SpriteLayerData* layer = FirstSpriteLayer(keyFrameData_))
        return layer->sprite.GetTexture();
    return GetEmptyTexture();
}

SpriteLayerData* AnimationController2D::FirstSpriteLayer(Actor2DKeyFrameData* keyFrame)
{
    if (!keyFrame || keyFrame->layers.empty() || !keyFrame->layers[0] ||
        keyFrame->layers[0]->GetType() != IAnimationLayer::kSprite)
        return nullptr;
    return static_cast<SpriteLayerData*>(keyFrame->layers[0]);
}

GX4::TextureHandle* AnimationController2D::GetEmptyTexture()
{
    // One handle is shared by every controller and every empty texture slot.
    static GX4::TextureHandle empty;
    return &empty;
}

void AnimationController2D::Init(const std::shared_ptr<AnimationSet2D>& set)
{
    // The old set stays alive until no layer controller points into it.
    const std::shared_ptr<AnimationSet2D> old = set_;
    // A null set, or the current one, leaves set_ and the box record untouched.
    if (set && set != set_) {
        boxesFrame_ = nullptr;
        set_ = set;
        OnSetChanged();
    }
    // If no motion was ever selected there is nothing to re-find.
    if (!take_)
        return;
    drawn_.keyFrame = nullptr;
    // The motion is looked up by its number in the possibly new set, and playback resumes from the
    // take FindTake returns.
    Actor2DTakeData* first = set_ ? set_->FindTake(motion) : nullptr;
    ReleaseLayerControllers();
    if (!first) {
        take_ = nullptr;
        keyFrameData_ = nullptr;
        ClearCollision();
        return;
    }
    take_ = first;
    // The key frame index is kept when it fits the found take, otherwise reset to 0.
    if (keyFrame < 0 || static_cast<std::size_t>(keyFrame) >= take_->keyFrames.size())
        keyFrame = 0;
    keyFrameData_ = take_->keyFrames.empty() ? nullptr : &take_->keyFrames[static_cast<std::size_t>(keyFrame)];
    if (keyFrameData_)
        ApplyKeyFrame();
    else
        ClearCollision();
}

}  // namespace Orrery
