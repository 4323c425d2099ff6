#include "host/d3d9/GlProgramBuilder.h"

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/GlHeaders.h"

namespace Host {

namespace {

const char* const kAttributeNames[kAttributeCount] = {
    "inPosition", "inBlendWeight", "inBlendIndices", "inNormal",    "inColor0",    "inColor1",
    "inPointSize", "inTangent",    "inTexCoord0",    "inTexCoord1", "inTexCoord2", "inTexCoord3",
    "inTexCoord4", "inTexCoord5",  "inTexCoord6",    "inTexCoord7",
};
// BINORMAL shares the last texture-coordinate location: GL offers sixteen inputs and no layout
// here uses both.
const char kBinormalName[] = "inBinormal";

const char kVertexPrologue[] =
    "#version 330 core\n"
    "uniform vec2 d3dHalfPixel;\n"
    "uniform float d3dFlipY;\n"
    "uniform vec2 d3dPointSizeRange;\n"
    "#define D3D_POINT_SIZE(size) (gl_PointSize = clamp((size), d3dPointSizeRange.x, d3dPointSizeRange.y))\n"
    "#define main d3dProgramMain\n"
    "#line 1\n";

// Direct3D puts pixel centres on integer coordinates, OpenGL half a pixel further on: move
// everything by half a pixel right and down (down is -y in clip space). The window's rows run
// bottom first, a render target's top first: drawing into the window mirrors y as the last step.
const char kVertexEpilogue[] =
    "\n#undef main\n"
    "void main() {\n"
    "    d3dProgramMain();\n"
    "    gl_Position.xy += d3dHalfPixel * gl_Position.w;\n"
    "    gl_Position.y *= d3dFlipY;\n"
    "}\n";

const char kFragmentPrologue[] =
    "#version 330 core\n"
    "uniform int d3dAlphaRef;\n"
    "uniform float d3dPointSprite;\n"
    "vec2 D3DPointCoord(vec2 t) { return d3dPointSprite > 0.5 ? gl_PointCoord : t; }\n"
    "#define main d3dProgramMain\n"
    "#line 1\n";

// The alpha test compares the 8-bit alpha with the reference value. Each compare function gets
// a program of its own, so that a draw without the test pays nothing for it.
std::string FragmentEpilogue(unsigned alphaFunc)
{
    static const char* const kConditions[] = {
        "false",                 // D3DCMP_NEVER
        "a < d3dAlphaRef",       // D3DCMP_LESS
        "a == d3dAlphaRef",      // D3DCMP_EQUAL
        "a <= d3dAlphaRef",      // D3DCMP_LESSEQUAL
        "a > d3dAlphaRef",       // D3DCMP_GREATER
        "a != d3dAlphaRef",      // D3DCMP_NOTEQUAL
        "a >= d3dAlphaRef",      // D3DCMP_GREATEREQUAL
    };
    std::string epilogue = "\n#undef main\nvoid main() {\n    d3dProgramMain();\n";
    if (alphaFunc >= D3DCMP_NEVER && alphaFunc < D3DCMP_ALWAYS) {
        epilogue += "    int a = int(floor(clamp(outColor.a, 0.0, 1.0) * 255.0 + 0.5));\n    if (!(";
        epilogue += kConditions[alphaFunc - D3DCMP_NEVER];
        epilogue += ")) discard;\n";
    }
    epilogue += "}\n";
    return epilogue;
}

GLuint CompileShader(GLenum stage, const std::string& source, std::string& log)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char buffer[4096] = {};
        glGetShaderInfoLog(shader, sizeof(buffer) - 1, nullptr, buffer);
        log += stage == GL_VERTEX_SHADER ? "vertex: " : "fragment: ";
        log += buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

int AttributeLocation(unsigned usage, unsigned usageIndex)
{
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return usageIndex == 0 ? kAttributePosition : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? kAttributeBlendWeight : -1;
    case D3DDECLUSAGE_BLENDINDICES: return usageIndex == 0 ? kAttributeBlendIndices : -1;
    case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? kAttributeNormal : -1;
    case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? kAttributeColor0 + static_cast<int>(usageIndex) : -1;
    case D3DDECLUSAGE_PSIZE: return usageIndex == 0 ? kAttributePointSize : -1;
    case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? kAttributeTangent : -1;
    case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? kAttributeBinormal : -1;
    case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? kAttributeTexCoord0 + static_cast<int>(usageIndex) : -1;
    default: return -1;
    }
}

unsigned BuildGlProgram(const std::string& vertexBody, const std::string& fragmentBody, unsigned alphaFunc,
                        std::string& log)
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexPrologue + vertexBody + kVertexEpilogue, log);
    const GLuint fragment =
        CompileShader(GL_FRAGMENT_SHADER, kFragmentPrologue + fragmentBody + FragmentEpilogue(alphaFunc), log);
    if (vertex == 0 || fragment == 0) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    for (int i = 0; i < kAttributeCount; ++i) {
        glBindAttribLocation(program, i, kAttributeNames[i]);
    }
    glBindAttribLocation(program, kAttributeBinormal, kBinormalName);
    glBindFragDataLocation(program, 0, "outColor");
    glBindFragDataLocation(program, 1, "outColor1");
    glBindFragDataLocation(program, 2, "outColor2");
    glBindFragDataLocation(program, 3, "outColor3");
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char buffer[4096] = {};
        glGetProgramInfoLog(program, sizeof(buffer) - 1, nullptr, buffer);
        log += "link: ";
        log += buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace Host
