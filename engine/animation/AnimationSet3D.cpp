/*
 * Loads meshes and takes for numbered motions through the attached System's graphics interface and
 * keeps them in a mutex-guarded map. Load reads files without the lock and takes it only to store
 * the result. LoadBackground either calls the callback with false at once (no mesh path) or posts
 * Load to the worker with a shared reference to the set. Find returns copies of entries taken
 * under the lock.
 */
#include "engine/animation/AnimationSet3D.h"

#include "core/script/bind/Sqrat.h"
#include "core/system/ISystem.h"
#include "platform/graphics/IGraphics.h"
#include "platform/model/Mesh.h"
#include "platform/model/Take.h"
#include "host/progress/ScriptTime.h"

namespace Orrery {

AnimationSet3D::AnimationSet3D(HSQUIRRELVM v)
{
    AttachSystem(v);
}

AnimationSet3D::~AnimationSet3D()
{
    Clear();
}

bool AnimationSet3D::Load(std::int32_t motion, const std::optional<std::string>& meshPath,
                          const std::optional<std::string>& takePath)
{
    // No system or no graphics object means false before any file is read.
    std::shared_ptr<GX4::IGraphics>* graphics = system ? system->GetGraphics() : nullptr;
    if (!graphics || !*graphics)
        return false;
    Entry loaded;
    if (meshPath)
        loaded.mesh = (*graphics)->LoadMesh(meshPath->c_str());
    if (takePath)
        loaded.take = (*graphics)->LoadTake(takePath->c_str());
    // Only both failing stops the store: a take path alone stores an entry whose mesh is empty.
    if (!loaded.mesh && !loaded.take)
        return false;
    std::lock_guard lock(mutex_);
    // The whole entry is replaced, so reloading motion 5 with only a mesh path drops its earlier
    // take.
    motions_[motion] = std::move(loaded);
    return true;
}

void AnimationSet3D::LoadBackground(std::int32_t motion, const std::optional<std::string>& meshPath,
                                    const std::optional<std::string>& takePath, const Sqrat::Object& callback)
{
    if (!meshPath) {
        // A callback that is not callable is skipped and nothing else happens.
        if (callback.GetType() == OT_CLOSURE || callback.GetType() == OT_NATIVECLOSURE) {
            HSQUIRRELVM v = callback.GetVM();
            const SQInteger top = sq_gettop(v);
            callback.Push(v);
            sq_pushroottable(v);
            sq_pushbool(v, SQFalse);
            Host::ScriptRuns script;
            // The argument count 2 covers the root table pushed as this and the false argument; a
            // failed call has its error reset, and the stack is restored to its old top either
            // way.
            if (SQ_FAILED(sq_call(v, 2, SQFalse, SQTrue)))
                sq_reseterror(v);
            sq_settop(v, top);
        }
        return;
    }
    // The task's reference keeps the set alive until it has run.
    std::shared_ptr<AnimationSet3D> self = shared_from_this();
    // The paths are captured by value because the task runs after this function has returned.
    system->PostTaskWithCallback([self, motion, meshPath, takePath] { return self->Load(motion, meshPath, takePath); },
                                 callback);
}

void AnimationSet3D::Clear()
{
    std::lock_guard lock(mutex_);
    motions_.clear();
}

std::optional<AnimationSet3D::Entry> AnimationSet3D::Find(std::int32_t motion) const
{
    std::lock_guard lock(mutex_);
    const auto found = motions_.find(motion);
    if (found == motions_.end())
        return std::nullopt;
    // Copying the entry copies its shared pointers, so the caller keeps the mesh and take alive
    // even if Clear runs next.
    return found->second;
}

std::size_t AnimationSet3D::MotionCount() const
{
    std::lock_guard lock(mutex_);
    return motions_.size();
}

}  // namespace Orrery
