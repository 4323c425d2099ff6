/*
 * Turns a parsed pixel shader into the text of a GLSL fragment body. The translator appends
 * instruction lines to main_ or, between BeginFunction and EndFunction, to functions_. Deferred
 * writes are flushed before any block opens or closes. Constant definitions, sampler kinds and
 * input expressions are recorded along the way. Body then assembles the text: declarations sized
 * by the version's register counts, forward declarations and bodies of subroutines, a prologue
 * giving every register a start value, the collected main code, and the writes to outColor and,
 * when given, gl_FragDepth.
 */
#include "host/d3d9/PixelShaderGlsl.h"

#include <cstdio>

namespace Host {

using PixelShaderSyntax::File;
using PixelShaderSyntax::Operand;

namespace {

constexpr int kTexCoords = 8;

// Four spaces per nesting level.
std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 4, ' '); }

std::string Index(const Operand& operand, int count)
{
    // A relative operand adds the loop counter aL and clamps into the file's size, so a stray loop
    // index reads the nearest register; for example, index 2 with count 8 gives [clamp(aL + 2, 0,
    // 7)].
    if (operand.relative) {
        return "[clamp(aL + " + std::to_string(operand.index) + ", 0, " + std::to_string(count - 1) + ")]";
    }
    return "[" + std::to_string(operand.index) + "]";
}

}  // namespace

PixelShaderGlsl::PixelShaderGlsl(const PixelShaderVersions::Version& version) : version_(version)
{
    // From 3.0 on, inputs_ starts empty until SetInput fills it, and Body turns empty inputs into
    // zero.
    if (version_.major < 3) {
        // Colours reach 2.x and earlier clamped to [0, 1].
        inputs_[0] = "clamp(psColor0, 0.0, 1.0)";
        inputs_[1] = "clamp(psColor1, 0.0, 1.0)";
    }
}

std::string PixelShaderGlsl::Float(float value)
{
    char text[40];
    // Nine significant digits are enough for any float to read back to the same value.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string out = text;
    // GLSL takes a literal without a point or exponent as an int, so 1 becomes 1.0 here.
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

std::string PixelShaderGlsl::Target(const Operand& destination) const
{
    switch (destination.file) {
    case File::Temp: return "r" + Index(destination, version_.temps);
    case File::Texture: return "t" + Index(destination, version_.textures);
    case File::Color: return "oC" + Index(destination, version_.colors);
    case File::Depth: return "oDepth";
    case File::Predicate: return "p0";
    default: return "psNothing";
    }
}

std::string PixelShaderGlsl::Read(const Operand& source) const
{
    std::string value;
    switch (source.file) {
    case File::Temp: value = "r" + Index(source, version_.temps); break;
    case File::Texture: value = "t" + Index(source, version_.textures); break;
    case File::Input: value = "v" + Index(source, version_.inputs); break;
    case File::Constant: value = "c" + Index(source, version_.constants); break;
    case File::IntConstant: value = "vec4(i" + Index(source, version_.integers) + ")"; break;
    case File::Predicate: value = "vec4(p0)"; break;
    case File::Loop: value = "vec4(float(aL))"; break;
    case File::Position: value = "vPos"; break;
    case File::Face: value = "vFace"; break;
    default: value = "vec4(0.0)"; break;
    }
    // Modifiers wrap the swizzled value from the inside out, with negation last; for example, a
    // negated complement of r0 with swizzle xxxx gives (-(1.0 - (r[0]).xxxx)).
    if (source.swizzle != std::array<int, 4>{0, 1, 2, 3}) {
        value = "(" + value + ").";
        for (int component : source.swizzle) {
            value += "xyzw"[component];
        }
    }
    if (source.complement) {
        value = "(1.0 - " + value + ")";
    }
    if (source.bias) {
        value = "(" + value + " - 0.5)";
    }
    if (source.signedScale) {
        value = "((" + value + " - 0.5) * 2.0)";
    }
    if (source.doubled) {
        value = "(" + value + " * 2.0)";
    }
    if (source.absolute) {
        value = "abs(" + value + ")";
    }
    if (source.negate) {
        value = "(-" + value + ")";
    }
    return value;
}

std::string PixelShaderGlsl::Sample(int sampler, const std::string& coordinates, const char* function,
                                    const std::string& extra)
{
    const std::string name = "psSampler" + std::to_string(sampler);
    // Undeclared (None) and Flat samplers take two coordinates, other kinds three; extra is
    // appended after them inside the call.
    const bool flat = samplers_[sampler] == SamplerKind::Flat || samplers_[sampler] == SamplerKind::None;
    return std::string(function) + "(" + name + ", (" + coordinates + ")." + (flat ? "xy" : "xyz") + extra + ")";
}

// Lines go to whichever buffer current_ points at: main_ or functions_.
void PixelShaderGlsl::Line(const std::string& code) { *current_ += Indent(depth_) + code + "\n"; }

void PixelShaderGlsl::Open(const std::string& header)
{
    // Pending writes are emitted before the header, so they stay in the scope where they were
    // deferred.
    Flush();
    Line(header);
    ++depth_;
}

void PixelShaderGlsl::Close(const std::string& tail)
{
    Flush();
    // The depth drops first so the tail lines up with its header.
    --depth_;
    Line(tail);
}

void PixelShaderGlsl::BeginFunction(int label)
{
    // From here code goes to functions_ at depth 0 until EndFunction; the label is kept so Body
    // can forward-declare the function.
    Flush();
    labels_.push_back(label);
    current_ = &functions_;
    depth_ = 0;
    Open("void " + FunctionName(label) + "() {");
}

void PixelShaderGlsl::EndFunction()
{
    Close();
    *current_ += "\n";
    // Returns to main_ at depth 1, the indentation inside main.
    current_ = &main_;
    depth_ = 1;
}

// Each call yields a fresh name: psValue0, psValue1 and so on.
std::string PixelShaderGlsl::NewValue() { return "psValue" + std::to_string(values_++); }

// Held writes are emitted in order at the next Flush, which Open, Close and BeginFunction trigger.
void PixelShaderGlsl::Defer(const std::string& write) { pending_.push_back(write); }

void PixelShaderGlsl::Flush()
{
    for (const std::string& write : pending_) {
        Line(write);
    }
    pending_.clear();
}

void PixelShaderGlsl::DefineFloat(int index, const std::array<float, 4>& values) { floats_.emplace_back(index, values); }

void PixelShaderGlsl::DefineInt(int index, const std::array<int, 4>& values) { ints_.emplace_back(index, values); }

void PixelShaderGlsl::DefineBool(int index, bool value) { bools_.emplace_back(index, value); }

bool PixelShaderGlsl::UseSampler(int index, SamplerKind kind)
{
    // A sampler may serve only one kind. A first use records it, a repeat of the same kind
    // succeeds, and a clash returns false with the kind unchanged.
    if (samplers_[index] != SamplerKind::None && samplers_[index] != kind) {
        return false;
    }
    samplers_[index] = kind;
    return true;
}

void PixelShaderGlsl::SetInput(int index, const std::string& expression) { inputs_[index] = expression; }

std::string PixelShaderGlsl::Body(const std::string& result, const std::string& depth) const
{
    // GLSL rejects zero-sized arrays, so a count of 0 is declared as 1.
    const auto count = [](int n) { return std::to_string(n > 0 ? n : 1); };
    std::string body;
    for (int i = 0; i < 2; ++i) {
        body += "in vec4 psColor" + std::to_string(i) + ";\n";
    }
    for (int i = 0; i < kTexCoords; ++i) {
        body += "in vec4 psTexCoord" + std::to_string(i) + ";\n";
    }
    // Indexed by SamplerKind; the empty entry is never used because None samplers are skipped.
    static const char* const kSamplerTypes[] = {"", "sampler2D", "samplerCube", "sampler3D"};
    for (std::size_t i = 0; i < samplers_.size(); ++i) {
        if (samplers_[i] != SamplerKind::None) {
            body += std::string("uniform ") + kSamplerTypes[static_cast<int>(samplers_[i])] + " psSampler" +
                    std::to_string(i) + ";\n";
        }
    }
    body += "uniform vec4 psConstant[" + count(version_.constants) + "];\n";
    if (bump_) {
        body += "uniform vec4 psBumpEnv[8];\nuniform vec2 psBumpLum[8];\n";
    }
    if (position_) {
        body += "uniform float d3dFlipY;\nuniform float d3dTargetHeight;\n";
    }
    body += "out vec4 outColor;\n\n";
    body += "vec4 r[" + count(version_.temps) + "];\nvec4 t[" + count(version_.textures) + "];\nvec4 v[" +
            count(version_.inputs) + "];\nvec4 c[" + count(version_.constants) + "];\nivec4 i[" +
            count(version_.integers) + "];\nbool b[" + count(version_.booleans) + "];\nvec4 oC[" +
            count(version_.colors) + "];\nbvec4 p0;\nint aL;\nvec4 oDepth;\nvec4 vPos;\nvec4 vFace;\n";
    for (int label : labels_) {
        body += "void " + FunctionName(label) + "();\n";
    }
    body += "\n" + functions_;
    body += "void main()\n{\n";
    // Every register gets a start value, since GLSL globals written nowhere else would otherwise
    // start undefined.
    body += "    for (int k = 0; k < " + count(version_.temps) + "; ++k) r[k] = vec4(0.0);\n";
    body += "    for (int k = 0; k < " + count(version_.colors) + "; ++k) oC[k] = vec4(0.0);\n";
    body += "    for (int k = 0; k < " + count(version_.integers) + "; ++k) i[k] = ivec4(0);\n";
    body += "    for (int k = 0; k < " + count(version_.booleans) + "; ++k) b[k] = false;\n";
    body += "    p0 = bvec4(false);\n    aL = 0;\n    oDepth = vec4(gl_FragCoord.z);\n";
    // Before 1.4 t registers hold what texture instructions load; later they are coordinates.
    const bool loaded = version_.major == 1 && version_.minor < 4;
    // For example, version 1.3 starts each t register at zero, while 1.4 and later copy
    // psTexCoordN.
    for (int k = 0; k < version_.textures; ++k) {
        body += "    t[" + std::to_string(k) + "] = " + (loaded ? std::string("vec4(0.0)") : "psTexCoord" + std::to_string(k)) +
                ";\n";
    }
    for (int k = 0; k < version_.inputs; ++k) {
        // Inputs never set stay zero; before 3.0, v0 and v1 hold the clamped colours.
        body += "    v[" + std::to_string(k) + "] = " + (inputs_[k].empty() ? std::string("vec4(0.0)") : inputs_[k]) +
                ";\n";
    }
    // 1.x reads constants clamped to [-1, 1].
    const std::string constant = version_.major == 1 ? "clamp(psConstant[k], -1.0, 1.0)" : "psConstant[k]";
    body += "    for (int k = 0; k < " + count(version_.constants) + "; ++k) c[k] = " + constant + ";\n";
    // Definitions come after the uniform upload, so a shader-defined constant overrides the
    // uploaded value for its register.
    for (const auto& [index, values] : floats_) {
        std::array<float, 4> v = values;
        // Like uploaded 1.x constants, defined values are clamped to [-1, 1]; for example, 2.5
        // becomes 1.0.
        if (version_.major == 1) {
            for (float& x : v) {
                x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            }
        }
        body += "    c[" + std::to_string(index) + "] = vec4(" + Float(v[0]) + ", " + Float(v[1]) + ", " + Float(v[2]) +
                ", " + Float(v[3]) + ");\n";
    }
    for (const auto& [index, values] : ints_) {
        body += "    i[" + std::to_string(index) + "] = ivec4(" + std::to_string(values[0]) + ", " +
                std::to_string(values[1]) + ", " + std::to_string(values[2]) + ", " + std::to_string(values[3]) +
                ");\n";
    }
    for (const auto& [index, value] : bools_) {
        body += "    b[" + std::to_string(index) + "] = " + (value ? "true" : "false") + ";\n";
    }
    if (position_) {
        // Pixel centres sit on whole numbers; rows run top first.
        body += "    vPos = vec4(floor(gl_FragCoord.x), floor(d3dFlipY > 0.0 ? gl_FragCoord.y : d3dTargetHeight - "
                "gl_FragCoord.y), 0.0, 1.0);\n";
    } else {
        body += "    vPos = vec4(0.0);\n";
    }
    // Every component is +1 for front faces and -1 for back faces.
    body += "    vFace = vec4(gl_FrontFacing ? 1.0 : -1.0);\n";
    body += main_;
    // The caller supplies the result expression; depth is written only when non-empty.
    body += "    outColor = " + result + ";\n";
    if (!depth.empty()) {
        body += "    gl_FragDepth = " + depth + ";\n";
    }
    body += "}\n";
    return body;
}

}  // namespace Host
