/*
 * Gives the Direct3D 9 element list for each vertex layout on stream 0, and picks the layout a
 * table program needs from its group and flags. kLayouts rows are in enum order, so a layout's
 * integer value indexes its row directly. Each row ends with D3DDECL_END within its eight entries.
 * Texture coordinates use usage indices 2 and 3 where the shader reads inTexCoord2 and
 * inTexCoord3; the tangent and skinned rows use index 0.
 */
#include "effect/runtime/render/VertexLayouts.h"

#include "effect/runtime/render/ProgramFlags.h"

namespace pfx {

namespace {

// Every element is on stream 0 with the default method, and offset is its byte position in the
// vertex. A float3 takes 12 bytes, a D3DCOLOR 4 and a float2 8. So PNCT puts position at 0, normal
// at 12, colour at 24 and texture coordinates at 28, a 36-byte vertex.
constexpr D3DVERTEXELEMENT9 Element(WORD offset, BYTE type, BYTE usage, BYTE index = 0)
{
    return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

constexpr D3DVERTEXELEMENT9 kEnd = D3DDECL_END();
constexpr BYTE kFloat2 = D3DDECLTYPE_FLOAT2;
constexpr BYTE kFloat3 = D3DDECLTYPE_FLOAT3;
constexpr BYTE kFloat4 = D3DDECLTYPE_FLOAT4;
constexpr BYTE kColor = D3DDECLTYPE_D3DCOLOR;
constexpr BYTE kPosition = D3DDECLUSAGE_POSITION;
constexpr BYTE kNormal = D3DDECLUSAGE_NORMAL;
constexpr BYTE kColorUsage = D3DDECLUSAGE_COLOR;
constexpr BYTE kTexCoord = D3DDECLUSAGE_TEXCOORD;

// Rows must stay in VertexLayout order. Entries after kEnd are zero-filled.
constexpr D3DVERTEXELEMENT9 kLayouts[kVertexLayoutCount][8] = {
    {Element(0, kFloat3, kPosition), Element(12, kColor, kColorUsage), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat2, kTexCoord, 2), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kColor, kColorUsage), Element(16, kFloat2, kTexCoord, 2), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), Element(24, kColor, kColorUsage), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), Element(24, kFloat2, kTexCoord, 2), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), Element(24, kColor, kColorUsage),
     Element(28, kFloat2, kTexCoord, 2), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat2, kTexCoord, 2), Element(20, kFloat2, kTexCoord, 3), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kColor, kColorUsage), Element(16, kFloat2, kTexCoord, 2),
     Element(24, kFloat2, kTexCoord, 3), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), Element(24, kFloat2, kTexCoord, 2),
     Element(32, kFloat2, kTexCoord, 3), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), Element(24, kColor, kColorUsage),
     Element(28, kFloat2, kTexCoord, 2), Element(36, kFloat2, kTexCoord, 3), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kColor, kColorUsage), Element(16, kFloat2, kTexCoord, 0),
     Element(24, kFloat3, D3DDECLUSAGE_TANGENT), Element(36, kFloat3, D3DDECLUSAGE_BINORMAL),
     Element(48, kFloat3, kNormal), kEnd},
    {Element(0, kFloat4, kPosition), Element(16, kColor, kColorUsage), kEnd},
    {Element(0, kFloat3, kPosition), Element(12, kFloat3, kNormal), Element(24, kColor, kColorUsage),
     Element(28, kFloat2, kTexCoord, 0), Element(36, kFloat3, D3DDECLUSAGE_BLENDWEIGHT),
     Element(48, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES), kEnd},
};

}  // namespace

// No range check: layout must be one of the kVertexLayoutCount values.
const D3DVERTEXELEMENT9* VertexLayoutElements(VertexLayout layout) { return kLayouts[static_cast<int>(layout)]; }

VertexLayout TableProgramLayout(int group, int flags)
{
    if (IsNormalMapProgram(group, flags)) {
        return VertexLayout::Tangent;
    }
    const bool color = (flags & kFlagVertexColor) != 0;
    const bool lit = (flags & kFlagLit) != 0;
    const bool textured = (flags & kFlagTextured) != 0;
    // Any non-zero group gets two coordinate sets whether or not the textured flag is set.
    if (group != 0) {
        return lit ? (color ? VertexLayout::PNCTT : VertexLayout::PNTT) : (color ? VertexLayout::PCTT : VertexLayout::PTT);
    }
    if (lit) {
        return textured ? (color ? VertexLayout::PNCT : VertexLayout::PNT) : (color ? VertexLayout::PNC : VertexLayout::PN);
    }
    // Unlit and untextured gives PC even without the vertex colour flag. For example, group 0, lit
    // and textured without colour gives PNT.
    return textured ? (color ? VertexLayout::PCT : VertexLayout::PT) : VertexLayout::PC;
}

}  // namespace pfx
