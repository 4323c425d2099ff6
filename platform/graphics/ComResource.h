#pragma once

#include <memory>

class IDirect3DSurface9;

namespace GX4 {

// One reference-counted device object shared by the engine: the holder owns one reference and
// releases it when it goes. The pointer may be null (a failed creation, a lost device).
template <class Interface>
class ComResource {
public:
    ComResource() = default;
    // Takes over a reference the caller owns.
    explicit ComResource(Interface* adopted) : pointer_(adopted) {}
    ~ComResource() { Reset(nullptr); }
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;

    Interface* Get() const { return pointer_; }
    // Releases the object held and takes over a reference the caller owns.
    void Reset(Interface* adopted)
    {
        if (pointer_) {
            pointer_->Release();
        }
        pointer_ = adopted;
    }

private:
    Interface* pointer_ = nullptr;
};

// The process-wide surface resource that holds no surface.
const std::shared_ptr<ComResource<IDirect3DSurface9>>& EmptySurfaceResource();

}  // namespace GX4
