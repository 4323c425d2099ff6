#pragma once

#include "host/d3d9/D3D9Types.h"

namespace pfx {

// The vertex layouts of the built-in programs (stream 0). Position, normal, colour, texture
// coordinates in that order where present; groups 1-5 carry two coordinate sets.
enum class VertexLayout {
    PC,
    PT,
    PCT,
    PN,
    PNC,
    PNT,
    PNCT,
    PTT,
    PCTT,
    PNTT,
    PNCTT,
    Tangent,
    PointSprite,
    Skinned,
};

inline constexpr int kVertexLayoutCount = 14;

// The element list, ended by D3DDECL_END.
const D3DVERTEXELEMENT9* VertexLayoutElements(VertexLayout layout);
// The layout of a table program.
VertexLayout TableProgramLayout(int group, int flags);

}  // namespace pfx
