#pragma once

#include <cstdint>

namespace GX4 {

// A texture shared by the engine: the holder owns one reference to it (the pointer may be null)
// and knows the size of the image it was made from (0 when it was not made from an image).
template <class Interface>
class TextureResource {
public:
    TextureResource() = default;
    // Takes over a reference the caller owns.
    explicit TextureResource(Interface* adopted) : texture_(adopted) {}
    ~TextureResource() { Reset(nullptr); }
    TextureResource(const TextureResource&) = delete;
    TextureResource& operator=(const TextureResource&) = delete;

    Interface* Get() const { return texture_; }
    // Releases the texture held and takes over a reference the caller owns.
    void Reset(Interface* adopted)
    {
        if (texture_) {
            texture_->Release();
        }
        texture_ = adopted;
    }

    std::uint16_t imageWidth = 0;
    std::uint16_t imageHeight = 0;
    // Made without a palette from palette indices: it shows the file's own colours, so a load
    // that names a palette cannot use it.
    bool ownColours = false;

private:
    Interface* texture_ = nullptr;
};

}  // namespace GX4
