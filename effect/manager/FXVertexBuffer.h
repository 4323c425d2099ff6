#pragma once

#include <cstdint>
#include <memory>

namespace Orrery {

class IFX;

// One pooled vertex buffer taken from the manager for as long as the record lives: the index
// is -1 when none was free. Any thread.
class FXVertexBuffer {
public:
    explicit FXVertexBuffer(IFX& manager);
    ~FXVertexBuffer();
    FXVertexBuffer(const FXVertexBuffer&) = delete;
    FXVertexBuffer& operator=(const FXVertexBuffer&) = delete;

    static std::shared_ptr<FXVertexBuffer> Take(IFX& manager);
    std::int32_t Index() const { return index_; }

private:
    IFX& manager_;
    std::int32_t index_;
};

}  // namespace Orrery
