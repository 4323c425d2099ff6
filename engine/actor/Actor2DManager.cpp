/*
 * Builds and owns what actors are made from: an effect set, a 2D set and a 3D set, the group new
 * actors join, and a global 2D controller per mask slot of the 2D set. CreateActor makes a
 * script-visible actor, adds it to the group and gives it a controller for its kind, then runs its
 * initialisation. LoadAnimationData fills the 2D set and points its mask slots' binders at the
 * global controllers. RestoreOwnBinders undoes that on destruction, because the set can outlive
 * the manager inside its controllers.
 */
#include "engine/actor/Actor2DManager.h"

#include "core/script/bind/Convert.h"
#include "core/system/ISystem.h"
#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/GlobalAnimationBinder.h"
#include "engine/animation/AnimationController2D.h"
#include "engine/animation/AnimationController3D.h"
#include "engine/animation/AnimationControllerFX.h"
#include "engine/animation/AnimationControllerNull.h"
#include "engine/animation/AnimationControllerStencil.h"
#include "engine/animation/AnimationControllerTrail.h"
#include "engine/animation/AnimationControllerTrim.h"
#include "engine/animation/AnimationSet2D.h"
#include "engine/animation/AnimationSet3D.h"
#include "engine/animation/AnimationSetFX.h"
#include "engine/animation/MaskBinder.h"
#include "core/script/SharedInstanceOf.h"

namespace Orrery {

namespace {

// Returns a weak reference to effect 0 of the system, or an empty one when there is no system or
// the system has no effect 0.
std::weak_ptr<GX4::D3D9Effect::Resource> BuiltInEffect(ISystem* system)
{
    if (!system)
        return {};
    std::shared_ptr<GX4::D3D9Effect::Resource>* effect = system->GetEffect(0);
    return effect ? *effect : nullptr;
}

// A new controller of class C playing set, as a script instance in anime when wanted.
template <class C, class S>
std::shared_ptr<C> MakeController2D(HSQUIRRELVM v, Actor2D* owner, const std::shared_ptr<S>& set)
{
    // The owner is null for controllers no actor holds, such as the global mask controllers. Init
    // ties the controller to its set once it exists.
    std::shared_ptr<C> made = Sqrat::SharedPoolAllocator<C>::Make(v, owner);
    made->Init(set);
    return made;
}

}  // namespace

Actor2DManager::Actor2DManager(HSQUIRRELVM v) : vm_(v)
{
    // The order the sets are made in: effect, 2D, 3D.
    animationSetFX = Sqrat::SharedPoolAllocator<AnimationSetFX>::Make(v);
    animationSet2D = Sqrat::SharedPoolAllocator<AnimationSet2D>::Make(v);
    animationSet3D = Sqrat::SharedPoolAllocator<AnimationSet3D>::Make(v);
    AttachSystem(v);
}

Actor2DManager::~Actor2DManager()
{
    // This must run before animationSet2D is reset, because RestoreOwnBinders returns early when
    // the set is gone and would leave the set's slots calling this manager's binders.
    RestoreOwnBinders();
    group.reset();
    animationSetFX.reset();
    animationSet2D.reset();
    animationSet3D.reset();
    globalAnimations.clear();
}

HSQUIRRELVM Actor2DManager::Machine() const
{
    // The system's VM is preferred only when both the pointer and the VM it points to are
    // non-null; otherwise the VM given at construction is used.
    HSQUIRRELVM* machine = system ? system->GetVM() : nullptr;
    return machine && *machine ? *machine : vm_;
}

void Actor2DManager::Init(const Sqrat::Object& value)
{
    // Only actors created after this call join the group; CreateActor skips the group while it is
    // null.
    group = SharedInstanceOf<Actor2DGroup, Actor2DGroup>(value.GetVM(), value.GetObject());
}

void Actor2DManager::Update()
{
    // Slots skipped for a negative mask id may hold null, so those are not updated.
    for (const std::shared_ptr<AnimationController2D>& animation : globalAnimations)
        if (animation)
            animation->Update();
}

bool Actor2DManager::LoadAnimationData(const std::string& path, const Sqrat::Object& palette)
{
    std::string palettePath;
    // The palette is used only when the script passed a string; any other value loads without a
    // palette.
    const bool hasPalette = palette.GetType() == OT_STRING;
    if (hasPalette)
        palettePath = palette.Cast<std::string>();
    // On failure the function returns before globalAnimations and boundSlots_ are touched.
    if (!animationSet2D->LoadFile(path, hasPalette ? palettePath.c_str() : nullptr))
        return false;
    AnimationSetData& data = animationSet2D->Data();
    const std::size_t slots = data.maskTable.size();
    globalAnimations.resize(slots);
    boundSlots_.resize(slots, false);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        // A negative id marks a slot with no mask motion. For example, a maskTable of {3, -1, 7}
        // gives slots 0 and 2 controllers playing motions 3 and 7, and leaves slot 1 alone.
        const std::int32_t id = data.maskTable[slot];
        if (id < 0)
            continue;
        std::shared_ptr<AnimationController2D> animation =
            MakeController2D<AnimationController2D>(vm_, nullptr, animationSet2D);
        globalAnimations[slot] = animation;
        // Only when the motion can be set is the slot's binder redirected, and the slot recorded
        // so RestoreOwnBinders knows which binders to put back.
        if (animation->SetMotion(id, 0)) {
            *data.BinderOfSlot(slot) = MakeGlobalAnimationBinder(animation, BuiltInEffect(system.get()));
            boundSlots_[slot] = true;
        } else {
            boundSlots_[slot] = false;
        }
    }
    return true;
}

void Actor2DManager::RestoreOwnBinders()
{
    // The set lives on in every controller playing it; its mask layers must not keep calling
    // this manager's binders.
    if (!animationSet2D)
        return;
    AnimationSetData& data = animationSet2D->Data();
    // Slots never redirected, or whose SetMotion failed, keep whatever binder they already had.
    for (std::size_t slot = 0; slot < boundSlots_.size(); ++slot)
        if (boundSlots_[slot])
            *data.BinderOfSlot(slot) = OwnMaskBinder(data, slot, BuiltInEffect(system.get()));
}

bool Actor2DManager::CreateAnimationData(const Animation2DProperty& property)
{
    return animationSet2D->Create(property);
}

bool Actor2DManager::LoadMesh(std::int32_t id, const std::string& path)
{
    return animationSet3D->Load(id, path, std::nullopt);
}

bool Actor2DManager::LoadFXBinary(std::int32_t id, const std::string& path)
{
    return animationSetFX->Load(id, path);
}

Sqrat::Object Actor2DManager::CreateActor(std::int32_t kind, float x, float y, float direction,
                                          const Sqrat::Object& initFunction, const Sqrat::Object& initArgument)
{
    HSQUIRRELVM v = Machine();
    const std::shared_ptr<Actor2D> actor = Sqrat::SharedPoolAllocator<Actor2D>::Make(v);
    // The shared actor is pushed to obtain its script object, then popped so the VM stack is left
    // as it was found.
    Sqrat::PushVar(v, actor);
    const Sqrat::Object instance = Sqrat::Object::FromStack(v, -1);
    sq_poptop(v);
    actor->scriptHandle = instance.GetObject();
    // The actor keeps only a weak link back to the manager.
    actor->manager = weak_from_this();
    if (group)
        group->Add(actor);
    CreateAnimationController(*actor, kind);
    // Initialisation runs last, when the actor is already in the group and holds its controller.
    actor->Initialize(x, y, direction, initFunction, initArgument);
    return instance;
}

void Actor2DManager::CreateAnimationController(Actor2D& actor, std::int32_t kind)
{
    HSQUIRRELVM v = Machine();
    Actor2D* owner = &actor;
    Sqrat::Object anime;
    // This pushes the controller to capture its script instance in anime, pops it, and passes the
    // controller on unchanged.
    auto instanceOf = [v, &anime](const auto& controller) {
        Sqrat::PushVar(v, controller);
        anime = Sqrat::Object::FromStack(v, -1);
        sq_poptop(v);
        return controller;
    };
    std::shared_ptr<AnimationControllerBase> made;
    switch (kind) {
    case k2D:
        made = MakeController2D<AnimationController2D>(v, owner, animationSet2D);
        break;
    case k3D:
        made = Sqrat::SharedPoolAllocator<AnimationController3D>::Make(v, owner, animationSet3D);
        break;
    case kTrail:
        // Only the trail, stencil and trim kinds get a script instance through instanceOf; the
        // other kinds leave anime null.
        made = instanceOf(MakeController2D<AnimationControllerTrail>(v, owner, animationSet2D));
        break;
    case kStencil:
        made = instanceOf(MakeController2D<AnimationControllerStencil>(v, owner, animationSet2D));
        break;
    case kTrim:
        made = instanceOf(MakeController2D<AnimationControllerTrim>(v, owner, animationSet2D));
        break;
    case kFX:
        made = Sqrat::SharedPoolAllocator<AnimationControllerFX>::Make(v, owner, animationSetFX);
        break;
    default:
        // Any kind outside the enum, for example 6 or -1, gets a null controller, built with
        // make_shared rather than the script allocator.
        made = std::make_shared<AnimationControllerNull>(owner);
        break;
    }
    actor.SetController(made);
    // When no instance was captured, any existing actor.anime is left as it was.
    if (!anime.IsNull())
        actor.anime = anime;
}

std::shared_ptr<AnimationController2D> Actor2DManager::CreateAnimationController2D()
{
    // This controller has no owning actor; it plays the shared 2D set.
    return MakeController2D<AnimationController2D>(Machine(), nullptr, animationSet2D);
}

std::shared_ptr<AnimationController2D> Actor2DManager::GetGlobalAnimation(std::int32_t slot) const
{
    // A negative or past-the-end slot returns null instead of indexing out of range.
    if (slot < 0 || static_cast<std::size_t>(slot) >= globalAnimations.size())
        return nullptr;
    return globalAnimations[static_cast<std::size_t>(slot)];
}

}  // namespace Orrery
