/*
 * Exposes pixel-shader assembly by delegating to a PixelShaderTranslator. It also builds the
 * vertex stage an assembled shader is drawn with: the fixed position function for the chosen
 * vertex kind, followed by a body that passes colours and texture coordinates through unchanged.
 */
#include "host/d3d9/PixelShaderAssembler.h"

#include "host/d3d9/FixedProgram.h"
#include "host/d3d9/PixelShaderTranslator.h"

namespace Host {

namespace {

// The psColor and psTexCoord outputs match the inputs the generated fragment body declares, so the
// two stages link by name.
const char kVertexBody[] = R"(
in vec4 inColor0;
in vec4 inColor1;
in vec4 inTexCoord0;
in vec4 inTexCoord1;
in vec4 inTexCoord2;
in vec4 inTexCoord3;
in vec4 inTexCoord4;
in vec4 inTexCoord5;
in vec4 inTexCoord6;
in vec4 inTexCoord7;
out vec4 psColor0;
out vec4 psColor1;
out vec4 psTexCoord0;
out vec4 psTexCoord1;
out vec4 psTexCoord2;
out vec4 psTexCoord3;
out vec4 psTexCoord4;
out vec4 psTexCoord5;
out vec4 psTexCoord6;
out vec4 psTexCoord7;

void main()
{
    gl_Position = FixedPosition();
    psColor0 = inColor0;
    psColor1 = inColor1;
    psTexCoord0 = inTexCoord0;
    psTexCoord1 = inTexCoord1;
    psTexCoord2 = inTexCoord2;
    psTexCoord3 = inTexCoord3;
    psTexCoord4 = inTexCoord4;
    psTexCoord5 = inTexCoord5;
    psTexCoord6 = inTexCoord6;
    psTexCoord7 = inTexCoord7;
}
)";

}  // namespace

bool AssemblePixelShader(std::string_view source, AssembledPixelShader& out, std::string& error)
{
    PixelShaderTranslator translator;
    return translator.Run(source, out, error);
}

std::string PixelShaderVertexBody(bool pretransformed)
{
    return FixedPositionFunction(pretransformed) + kVertexBody;
}

}  // namespace Host
