#pragma once

#include <boost/circular_buffer.hpp>
#include <boost/signals2/connection.hpp>
#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/system/Object.h"
#include "host/d3d9/D3DXMath.h"

namespace Sqrat {
class Object;
class Table;
}

namespace Orrery {

class AnimationController2D;
class AnimationSet2D;
struct Actor2DKeyFrameData;
namespace Renderer {
class CommandSlot;
}

// A fading trail of a followed 2D controller's last key frames and world matrices, kept in a
// ring of `count` records (one an Update). Once the controller is gone the trail shrinks by one
// record an Update. Game thread.
class Afterimage : public std::enable_shared_from_this<Afterimage>, public Object {
public:
    struct Record {
        Actor2DKeyFrameData* keyFrame = nullptr;
        D3DXMATRIX world;
        // Keeps the key frame alive even when the controller moves on to another set.
        std::shared_ptr<AnimationSet2D> set;
    };

    explicit Afterimage(HSQUIRRELVM v);
    ~Afterimage() override;
    Afterimage(const Afterimage&) = delete;
    Afterimage& operator=(const Afterimage&) = delete;

    // A 2D controller, or an actor's 2D controller, to follow; any other source changes nothing.
    void Init(const Sqrat::Object& source, std::int32_t count, std::int32_t step);
    void Init(const std::shared_ptr<AnimationController2D>& source, std::int32_t count, std::int32_t step);
    void Update();
    void DrawRecords();
    // Earlier connections stay: each draws the trail once more per frame.
    void ConnectRenderSlot(const std::shared_ptr<Renderer::CommandSlot>& slot, std::int32_t order);

    const boost::circular_buffer<Record>& Records() const { return records_; }

    static void RegisterScript(Sqrat::Table& table);

    std::shared_ptr<AnimationSet2D> set;
    boost::signals2::connection renderConnection;
    std::weak_ptr<AnimationController2D> controller;
    std::int32_t step = 0;
    std::int32_t count = 0;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;

private:
    boost::circular_buffer<Record> records_;  // oldest first
    std::vector<boost::signals2::scoped_connection> earlierConnections_;
};

}  // namespace Orrery
