#pragma once

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/system/Object.h"
#include "core/script/bind/Object.h"

namespace Sqrat {
class Table;
}

namespace Orrery {

class Actor2D;
class Actor2DGroup;
class AnimationController2D;
class AnimationSet2D;
class AnimationSet3D;
class AnimationSetFX;
struct Animation2DProperty;

// The factory of actors (see Actor.h): three animation sets (effect, 2D, 3D), the group new
// actors join, and one global 2D controller per mask slot of the 2D set, which the set's mask
// layers draw through. Game thread only.
class Actor2DManager : public std::enable_shared_from_this<Actor2DManager>, public Object {
public:
    enum Kind : std::int32_t { k2D = 0, k3D = 1, kTrail = 2, kStencil = 3, kTrim = 4, kFX = 5 };

    explicit Actor2DManager(HSQUIRRELVM v);
    ~Actor2DManager() override;
    Actor2DManager(const Actor2DManager&) = delete;
    Actor2DManager& operator=(const Actor2DManager&) = delete;

    void Init(const Sqrat::Object& value);
    void Update();
    bool LoadAnimationData(const std::string& path, const Sqrat::Object& palette);
    bool CreateAnimationData(const Animation2DProperty& property);
    bool LoadMesh(std::int32_t id, const std::string& path);
    bool LoadFXBinary(std::int32_t id, const std::string& path);
    // The new actor's script instance.
    Sqrat::Object CreateActor(std::int32_t kind, float x, float y, float direction, const Sqrat::Object& initFunction,
                              const Sqrat::Object& initArgument);
    void CreateAnimationController(Actor2D& actor, std::int32_t kind);
    std::shared_ptr<AnimationController2D> CreateAnimationController2D();
    std::shared_ptr<AnimationController2D> GetGlobalAnimation(std::int32_t slot) const;

    const std::shared_ptr<AnimationSet2D>& Set2D() const { return animationSet2D; }

    static void RegisterScript(Sqrat::Table& table);

    std::shared_ptr<Actor2DGroup> group;
    std::shared_ptr<AnimationSet2D> animationSet2D;
    std::shared_ptr<AnimationSet3D> animationSet3D;
    std::shared_ptr<AnimationSetFX> animationSetFX;
    std::vector<std::shared_ptr<AnimationController2D>> globalAnimations;

private:
    HSQUIRRELVM Machine() const;
    // Puts the set's own binder back in every slot that has a global animation's.
    void RestoreOwnBinders();

    HSQUIRRELVM vm_;
    std::vector<bool> boundSlots_;
};

}  // namespace Orrery
