#pragma once

#include <cstdint>

namespace pfx {
class DrawInfo;
namespace math {
struct Matrix;
}
}  // namespace pfx

namespace pfx::model {

// A loaded effect model: drawn by the Model emitter, animated per frame.
class HandleBase {
public:
    virtual ~HandleBase() = default;
    virtual void Draw(const DrawInfo& info, const math::Matrix& world) = 0;
    virtual void DrawWireframe(const DrawInfo& info, const math::Matrix& world) = 0;
    virtual void Update(float frame) = 0;
    virtual void SetProgramFlags(std::uint32_t flags) = 0;
};

}  // namespace pfx::model
