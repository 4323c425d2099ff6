#pragma once

#include <string>

namespace pfx {

// The text of a built-in program's two shaders: its constant table (the names it declares and
// their registers), a define per flag bit and group, then the one body of each stage.
struct ShaderSource {
    std::string vertex;
    std::string pixel;
};

ShaderSource TableProgramSource(int group, int flags);
// Without a texture the points take their vertex colour alone.
ShaderSource PointSpriteProgramSource(bool textured = true);
ShaderSource SkinnedProgramSource(bool textured);

}  // namespace pfx
