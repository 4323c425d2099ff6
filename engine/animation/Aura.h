#pragma once

#include <boost/signals2/connection.hpp>
#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/system/Object.h"

namespace Sqrat {
class Object;
class Table;
}

namespace Orrery {

class AnimationController2D;
class AnimationSet2D;
namespace Renderer {
class CommandSlot;
}

// Scaled, fading copies of a followed 2D controller's current key frame, drifting towards the
// largest (and faintest) copy as the aura is updated. Follows the controller weakly and draws
// nothing once it is gone. Game thread.
class Aura : public std::enable_shared_from_this<Aura>, public Object {
public:
    explicit Aura(HSQUIRRELVM v);
    ~Aura() override;
    Aura(const Aura&) = delete;
    Aura& operator=(const Aura&) = delete;

    // A 2D controller, or an actor's 2D controller, to follow; any other source changes nothing.
    void Init(const Sqrat::Object& source, std::int32_t count, std::int32_t step, std::int32_t speed);
    void Init(const std::shared_ptr<AnimationController2D>& source, std::int32_t count, std::int32_t step,
              std::int32_t speed);
    void Update();
    void DrawCopies();
    // Earlier connections stay: each draws the aura once more per frame.
    void ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order);

    static void RegisterScript(Sqrat::Table& table);

    std::shared_ptr<AnimationSet2D> set;
    boost::signals2::connection renderConnection;
    std::weak_ptr<AnimationController2D> controller;
    std::int32_t step = 1;
    std::int32_t count = 0;
    std::int32_t speed = 0;
    std::int32_t blend = 2;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
    float scale = 1.0f;
    std::int32_t firstCopy = 0;

private:
    // Connections replaced by later ones; they go with the aura so that no slot calls it after.
    std::vector<boost::signals2::scoped_connection> earlierConnections_;
};

// The 2D controller a script value names: a 2D controller instance (or one derived from it), or
// the 2D controller of an actor instance; empty for anything else.
std::shared_ptr<AnimationController2D> Controller2DOf(const Sqrat::Object& value);

}  // namespace Orrery
