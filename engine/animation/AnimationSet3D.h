#pragma once

#include <squirrel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/system/Object.h"

namespace GX4 {
class _Mesh;
class _Take;
}
namespace Sqrat {
class Object;
class Table;
}

namespace Orrery {

// Motions of 3D models: each motion number names a mesh and a take, either may be empty.
// Threads: the game thread; a background load runs Load on the System's worker. One mutex
// guards the motion map, so a script touching the set while such a load runs cannot corrupt it.
class AnimationSet3D : public std::enable_shared_from_this<AnimationSet3D>, public Object {
public:
    struct Entry {
        std::shared_ptr<GX4::_Mesh> mesh;
        std::shared_ptr<GX4::_Take> take;
    };

    explicit AnimationSet3D(HSQUIRRELVM v);
    ~AnimationSet3D() override;
    AnimationSet3D(const AnimationSet3D&) = delete;
    AnimationSet3D& operator=(const AnimationSet3D&) = delete;

    // False and no change when neither path gives anything.
    bool Load(std::int32_t motion, const std::optional<std::string>& mesh, const std::optional<std::string>& take);
    // Without a mesh path the callback hears false at once; otherwise Load runs on the worker.
    void LoadBackground(std::int32_t motion, const std::optional<std::string>& mesh,
                        const std::optional<std::string>& take, const Sqrat::Object& callback);
    void Clear();
    // A copy of motion's entry; empty when the set has no such motion.
    std::optional<Entry> Find(std::int32_t motion) const;
    std::size_t MotionCount() const;

    static void RegisterScript(Sqrat::Table& table);

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, Entry> motions_;
};

}  // namespace Orrery
