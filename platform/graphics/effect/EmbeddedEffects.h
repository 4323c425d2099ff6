#pragma once

#include <cstdint>

namespace GX4::D3D9Effect {

// The bytes of an effect description built into the program.
struct EmbeddedEffect {
    const char* bytes = nullptr;
    std::uint32_t length = 0;
};

// Declares the shared parameters; technique `TecDummy` without passes. Never drawn with.
EmbeddedEffect DefaultEffectData();
// The graphics context's effect: technique `TecMesh` with the passes `GeneralTex0`,
// `GeneralTex1`, `SkinTex0`, `SkinTex1`.
EmbeddedEffect MeshEffectData();
// The system's 2D effect: technique `Tec` with the passes `General`, `MaskGlobal`, `Monocro`.
EmbeddedEffect SpriteEffectData();

}  // namespace GX4::D3D9Effect
