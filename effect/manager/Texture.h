#pragma once

#include "effect/runtime/HandleBase.h"
#include "platform/graphics/TextureHandle.h"

namespace Orrery {

// The engine's texture handle for effects: what the platform loader returned for the last file
// tried (possibly no texture). Bind runs on the drawing thread; the handle dies on any thread.
class Texture final : public pfx::texture::HandleBase {
public:
    explicit Texture(GX4::TextureHandle loaded) : loaded_(std::move(loaded)) {}

    // Stages 0 and 1 fill their own renderer slot, 2 and above slot 2; negative stages nothing.
    void Bind(std::int32_t stage, const pfx::DrawInfo& info) override;
    IDirect3DTexture9* Get() const { return loaded_.resource ? loaded_.resource->Get() : nullptr; }

private:
    GX4::TextureHandle loaded_;
};

}  // namespace Orrery
