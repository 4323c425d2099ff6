/*
 * Loads effect binaries through the System's FX manager into entries appended to a list, with the
 * motion map pointing into that list. Load obtains the binary before taking the lock.
 * LoadBackground enters an empty placeholder entry at once, so FindBinary reports nothing while
 * the worker task runs; the task then fills whatever entry the motion points at.
 */
#include "engine/animation/AnimationSetFX.h"

#include "core/system/ISystem.h"
#include "effect/manager/IFX.h"
#include "effect/manager/IFXBinary.h"

namespace Orrery {

namespace {

std::shared_ptr<IFXBinary> LoadBinary(ISystem* system, const std::string& path)
{
    std::shared_ptr<IFX>* fx = system ? system->GetFX() : nullptr;
    // Empty when there is no system, no FX manager, or the manager's load gives nothing.
    return fx && *fx ? (*fx)->LoadBinary(path) : nullptr;
}

}  // namespace

AnimationSetFX::AnimationSetFX(HSQUIRRELVM v)
{
    AttachSystem(v);
}

AnimationSetFX::~AnimationSetFX()
{
    motions_.clear();
    takes_.clear();
}

bool AnimationSetFX::Load(std::int32_t motion, const std::string& path)
{
    std::shared_ptr<IFXBinary> binary = LoadBinary(system.get(), path);
    if (!binary)
        return false;
    std::lock_guard lock(mutex_);
    AnimationFXTakeData& entry = takes_.emplace_back();
    entry.binary = std::move(binary);
    motions_[motion] = &entry;
    return true;
}

void AnimationSetFX::LoadBackground(std::int32_t motion, const std::string& path, const Sqrat::Object& callback)
{
    {
        std::lock_guard lock(mutex_);
        // The placeholder makes FindBinary return empty for this motion until the task stores its
        // binary.
        motions_[motion] = &takes_.emplace_back();
    }
    // The task's reference keeps the set alive until it has run.
    std::shared_ptr<AnimationSetFX> self = shared_from_this();
    system->PostTaskWithCallback(
        [self, motion, path] {
            std::shared_ptr<IFXBinary> binary = LoadBinary(self->system.get(), path);
            // A failed load leaves the placeholder empty and the callback gets false.
            if (!binary)
                return false;
            std::lock_guard lock(self->mutex_);
            // A reference to the map's pointer, so assigning a fresh entry below also updates the
            // map; if the motion was loaded again meanwhile, this is the later entry.
            AnimationFXTakeData*& entry = self->motions_[motion];
            // Creating an entry here covers a motion whose map value is null.
            if (!entry)
                entry = &self->takes_.emplace_back();
            entry->binary = std::move(binary);
            return true;
        },
        callback);
}

std::shared_ptr<IFXBinary> AnimationSetFX::FindBinary(std::int32_t motion) const
{
    std::lock_guard lock(mutex_);
    const auto found = motions_.find(motion);
    // A null entry and an empty binary both give an empty result.
    return found != motions_.end() && found->second ? found->second->binary : nullptr;
}

std::size_t AnimationSetFX::TakeCount() const
{
    std::lock_guard lock(mutex_);
    return takes_.size();
}

}  // namespace Orrery
