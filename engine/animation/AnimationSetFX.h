#pragma once

#include <squirrel.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/system/Object.h"
#include "engine/animation/Actor2DTakeData.h"

namespace Sqrat {
class Object;
class Table;
}

namespace Orrery {

class IFXBinary;

// One effect take: the binary a motion plays; empty while a background load is pending or
// after it failed.
class AnimationFXTakeData : public IAnimationTake {
public:
    int GetType() override { return 3; }

    std::shared_ptr<IFXBinary> binary;
};

// Motions of effect binaries. Entries are only appended (loading a motion again adds an entry
// and points the motion at it), so entries stay where they are while the set lives.
// Threads: the game thread; a background load's task stores its binary on the System's worker.
// One mutex guards the take list and the motion map, so a script touching the set while such a
// load runs cannot corrupt it.
class AnimationSetFX : public std::enable_shared_from_this<AnimationSetFX>, public Object {
public:
    explicit AnimationSetFX(HSQUIRRELVM v);
    ~AnimationSetFX() override;
    AnimationSetFX(const AnimationSetFX&) = delete;
    AnimationSetFX& operator=(const AnimationSetFX&) = delete;

    bool Load(std::int32_t motion, const std::string& path);
    // Enters an empty entry for motion at once, then loads on the worker; callback (a closure)
    // gets the result on the game thread.
    void LoadBackground(std::int32_t motion, const std::string& path, const Sqrat::Object& callback);
    // The binary motion plays now; empty for an unknown motion or a pending or failed load.
    std::shared_ptr<IFXBinary> FindBinary(std::int32_t motion) const;
    std::size_t TakeCount() const;

    static void RegisterScript(Sqrat::Table& table);

private:
    mutable std::mutex mutex_;
    std::list<AnimationFXTakeData> takes_;
    std::map<std::int32_t, AnimationFXTakeData*> motions_;
};

}  // namespace Orrery
