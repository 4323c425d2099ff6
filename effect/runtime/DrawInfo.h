#pragma once

#include <cstdint>

#include "effect/runtime/math/Matrix.h"

class IDirect3DDevice9;

namespace pfx {

struct DrawLayout;

namespace internal {
// What a draw record carries for one platform: nothing beyond the polymorphic base here.
class DrawInfoPlatformDependency {
public:
    virtual ~DrawInfoPlatformDependency() = default;
};
}  // namespace internal

// Fog of a draw: colour, then start and end fractions and near and far distances.
struct FogRecord {
    float color[4];
    float startFraction;
    float endFraction;
    float nearDistance;
    float farDistance;
};

// What DrawInfo::BeginNode and EndNode receive around each node draw.
struct NodeDrawEvent {
    const void* nodeResource;
    const DrawLayout* layout;
};

// Everything one effect draw needs: camera, device and the optional hooks. Copying copies every
// field. The engine keeps one in its manager and draws with it on the game thread.
class DrawInfo : public internal::DrawInfoPlatformDependency {
public:
    // Hooks take (draw info, the step's record, the hook's user word); an absent hook is false.
    using Hook = bool (*)(const DrawInfo& info, const void* step, std::uintptr_t userWord);
    struct HookSlot {
        Hook function = nullptr;
        std::uintptr_t userWord = 0;
    };
    class PlatformHook {
    public:
        virtual ~PlatformHook() = default;
        // The renderer calls it with code 2 when it saves the device states.
        virtual void Notify(std::int32_t code, const DrawInfo& info) = 0;
    };

    ~DrawInfo() override = default;
    virtual void BeginNode(const NodeDrawEvent&) {}
    virtual void EndNode(const NodeDrawEvent&) {}

    // Field order as the record has it.
    std::uint8_t depthReconstruction = 0;
    math::Matrix cameraMatrix;
    math::Matrix viewMatrix;
    math::Matrix projectionMatrix;
    IDirect3DDevice9* device = nullptr;
    math::Vector targetPoint{0.0f, 0.0f, 0.0f, 1.0f};
    PlatformHook* platformHook = nullptr;
    HookSlot preNodeHook;
    HookSlot blendStateHook;
    HookSlot programHook;
    HookSlot drawCallHook;
    HookSlot postNodeHook;
    const FogRecord* fog = nullptr;
    float reserved = 0.0f;
};

}  // namespace pfx
