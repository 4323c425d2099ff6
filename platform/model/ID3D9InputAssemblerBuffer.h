#pragma once

#include <cstdint>

namespace GX4 {

// Binds a geometry's buffers on the graphics context for drawing: the index buffer and one
// vertex stream per call.
class ID3D9InputAssemblerBuffer {
public:
    virtual void SetIndexBuffer() = 0;
    virtual void SetPositionStream(std::uint32_t stream, std::uint32_t index) = 0;
    virtual void SetStreamA(std::uint32_t stream, std::uint32_t index) = 0;
    virtual void SetSkinStream(std::uint32_t stream, std::uint32_t ignored) = 0;
    virtual void SetStreamC(std::uint32_t stream, std::uint32_t index) = 0;
    virtual void SetTexcoordStream(std::uint32_t stream, std::uint32_t index) = 0;
    virtual ~ID3D9InputAssemblerBuffer() = default;
};

}  // namespace GX4
