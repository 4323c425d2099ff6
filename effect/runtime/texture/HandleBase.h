#pragma once

#include <cstdint>

namespace pfx {
class DrawInfo;
}

namespace pfx::texture {

// A texture the runtime can bind: Bind puts it into the renderer's texture slot of the stage
// (stages 2 and above share slot 2). Drawing thread only.
class HandleBase {
public:
    virtual ~HandleBase() = default;
    virtual void Bind(std::int32_t stage, const DrawInfo& info) = 0;
};

}  // namespace pfx::texture
