#pragma once

namespace pfx {

// Bits of the flag word that selects a table program's column.
inline constexpr int kFlagVertexColor = 1;
inline constexpr int kFlagSpecular = 2;
inline constexpr int kFlagLit = 4;
inline constexpr int kFlagSoft = 8;
inline constexpr int kFlagTextured = 16;
inline constexpr int kFlagDepthReconstruction = 32;
inline constexpr int kFlagFog = 64;

inline constexpr int kProgramGroups = 6;
inline constexpr int kProgramFlagWords = 128;
// The group whose second layer is a normal map.
inline constexpr int kNormalMapGroup = 5;

// Whether the table has a program for the group and flag word.
constexpr bool HasTableProgram(int group, int flags)
{
    if (group < 0 || group >= kProgramGroups || flags < 0 || flags >= kProgramFlagWords) {
        return false;
    }
    if ((flags & kFlagSpecular) && !(flags & kFlagLit)) {
        return false;
    }
    if ((flags & kFlagDepthReconstruction) && !(flags & kFlagSoft)) {
        return false;
    }
    if (!(flags & (kFlagVertexColor | kFlagLit | kFlagTextured))) {
        return false;
    }
    return group == 0 || (flags & kFlagTextured);
}

// Group 5 draws with the normal map only for colour + specular + lit + textured (with or
// without soft, which these programs do not apply); its other flag words draw as group 0.
constexpr bool IsNormalMapProgram(int group, int flags)
{
    return group == kNormalMapGroup && (flags == 23 || flags == 31);
}

}  // namespace pfx
