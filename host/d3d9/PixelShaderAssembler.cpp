#include "host/d3d9/PixelShaderAssembler.h"

#include "host/d3d9/FixedProgram.h"
#include "host/d3d9/PixelShaderGlsl.h"
#include "host/d3d9/PixelShaderSyntax.h"
#include "host/d3d9/PixelShaderVersions.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Host {

namespace {

using PixelShaderSyntax::File;
using PixelShaderSyntax::Operand;
using PixelShaderSyntax::Statement;
using PixelShaderVersions::Instruction;
using PixelShaderVersions::Op;
using PixelShaderVersions::Version;
using namespace PixelShaderVersions;

constexpr int kMaxLabels = 2048;

std::string Components(unsigned mask)
{
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            out += "xyzw"[i];
        }
    }
    return out;
}

const char* Comparison(const std::string& suffix, bool vector)
{
    static const char* const kNames[] = {"gt", "lt", "ge", "le", "eq", "ne"};
    static const char* const kScalar[] = {" > ", " < ", " >= ", " <= ", " == ", " != "};
    static const char* const kVector[] = {"greaterThan", "lessThan", "greaterThanEqual", "lessThanEqual", "equal",
                                          "notEqual"};
    for (int i = 0; i < 6; ++i) {
        if (suffix == kNames[i]) {
            return vector ? kVector[i] : kScalar[i];
        }
    }
    return nullptr;
}

bool Replicated(const Operand& operand)
{
    return std::all_of(operand.swizzle.begin(), operand.swizzle.end(), [&](int c) { return c == operand.swizzle[0]; });
}

// A flow-control block open at the current point.
enum class Block { If, Else, Rep, Loop };

struct Call {
    int from;  // -1 for the main function
    int to;
    int line;
};

class Assembler {
public:
    bool Run(std::string_view source, AssembledPixelShader& out, std::string& error);

private:
    bool Fail(const std::string& message)
    {
        if (error_.empty()) {
            error_ = "line " + std::to_string(line_) + ": " + message;
        }
        return false;
    }
    bool Is(unsigned versions) const { return (version_->bit & versions) != 0; }

    bool Statement(const PixelShaderSyntax::Statement& statement);
    bool CheckRegister(const Operand& operand);
    bool Source(const std::string& text, Operand& out);
    bool ArithmeticSource(const std::string& text, Operand& out);
    bool Destination(const std::string& text, Operand& out);
    bool ResultModifiers(const std::vector<std::string>& suffixes, float& scale, bool& saturate);
    bool Predicate(const std::string& text, Operand& out);
    std::string PredicateTest(const Operand& predicate, unsigned mask) const;
    void Write(const Operand& target, std::string value, float scale, bool saturate, bool coIssue);
    bool Count(const Instruction& info, bool coIssue);
    void MarkWritten(const Operand& target);

    bool Definition(const Instruction& info, const std::vector<std::string>& operands);
    bool Declaration(const PixelShaderSyntax::Statement& statement);
    bool Flow(const Instruction& info, const PixelShaderSyntax::Statement& statement);
    bool Arithmetic(const Instruction& info, const PixelShaderSyntax::Statement& statement);
    bool Texture(const Instruction& info, const PixelShaderSyntax::Statement& statement);
    bool OldTexture(const Instruction& info, const PixelShaderSyntax::Statement& statement);
    bool Texture14(const Instruction& info, const PixelShaderSyntax::Statement& statement);
    bool Sampler(const std::string& text, int& index, Operand& out);
    bool CheckCalls();

    const Version* version_ = nullptr;
    std::unique_ptr<PixelShaderGlsl> glsl_;
    int line_ = 0;
    std::string error_;

    // What has been written or declared so far.
    std::bitset<32> temps_;
    std::bitset<8> textures_;
    std::bitset<10> inputs_;
    std::bitset<16> samplers_;
    bool positionDeclared_ = false;
    bool faceDeclared_ = false;
    bool colorWritten_ = false;
    std::string depth_;
    bool anyLabel_ = false;

    // Ordering and counting.
    bool instructionSeen_ = false;  // an instruction other than def and dcl
    bool arithmeticSeen_ = false;   // in this phase
    bool lastArithmetic_ = false;
    unsigned lastMask_ = 0;
    bool hasPhase_ = false;
    bool secondPhase_ = false;
    int arithmetic_ = 0;
    int texture_ = 0;
    int slots_ = 0;

    // 1.x matrix instructions: the pad rows waiting for their last row.
    int padKind_ = 0;
    int padCount_ = 0;
    int padFirst_ = 0;
    int padSource_ = 0;

    // Flow control.
    std::vector<Block> blocks_;
    std::vector<std::string> loopSaves_;  // per open loop: the outer aL's name
    int currentLabel_ = -1;  // the subroutine being written, -1 in main
    bool mainEnded_ = false;
    std::set<int> labels_;
    std::vector<Call> calls_;

    // The predicate of the statement being assembled.
    bool predicated_ = false;
    Operand predicate_;
};

bool Assembler::CheckRegister(const Operand& operand)
{
    const std::string name = PixelShaderSyntax::RegisterName(operand.file, operand.index);
    int count = 0;
    switch (operand.file) {
    case File::Temp: count = version_->temps; break;
    case File::Texture: count = version_->textures; break;
    case File::Input: count = version_->inputs; break;
    case File::Constant: count = version_->constants; break;
    case File::Sampler: count = version_->samplers; break;
    case File::IntConstant: count = version_->integers; break;
    case File::BoolConstant: count = version_->booleans; break;
    case File::Predicate: count = Is(kFlowVersions) ? 1 : 0; break;
    case File::Loop: count = Is(k30) ? 1 : 0; break;
    case File::Color: count = version_->colors; break;
    case File::Depth: count = Is(k2Up) ? 1 : 0; break;
    case File::Position:
    case File::Face: count = Is(k30) ? 1 : 0; break;
    case File::Label: count = Is(kFlowVersions) ? kMaxLabels : 0; break;
    }
    if (operand.index >= count) {
        return Fail("register '" + operand.text + "' is outside this version");
    }
    if (operand.relative) {
        if (!Is(k30) || (operand.file != File::Constant && operand.file != File::Input)) {
            return Fail("'" + operand.text + "' cannot be indexed in this version");
        }
        if (std::find(blocks_.begin(), blocks_.end(), Block::Loop) == blocks_.end()) {
            return Fail("aL is used outside a loop");
        }
    }
    return true;
}

bool Assembler::Source(const std::string& text, Operand& out)
{
    std::string message;
    if (!PixelShaderSyntax::ParseSource(text, out, message)) {
        return Fail(message);
    }
    if (!CheckRegister(out)) {
        return false;
    }
    if (out.logicalNot && out.file != File::Predicate) {
        return Fail("'!' applies to the predicate only");
    }
    // Source modifiers each version knows.
    const bool old = Is(k1x);
    if ((out.complement || out.bias || out.signedScale) && !old) {
        return Fail("source modifier in '" + text + "' is not allowed in this version");
    }
    if (out.doubled && !Is(k14)) {
        return Fail("_x2 on a source needs ps_1_4");
    }
    if (out.absolute && !Is(kFlowVersions)) {
        return Fail("_abs needs ps_2_x or ps_3_0");
    }
    if (out.complement && (out.negate || out.bias || out.signedScale || out.doubled)) {
        return Fail("1- does not combine with other modifiers");
    }
    if (out.divide >= 0) {
        return Fail("_dz and _dw apply to texld and texcrd coordinates only");
    }
    if (old && out.swizzleLength > 1) {
        return Fail("a 1.x source takes a replicate swizzle only");
    }
    if (Is(k10To13) && out.swizzleLength == 1 && out.swizzle[0] < 2) {
        return Fail("only .b and .a replicate before ps_1_4");
    }
    // What may be read.
    switch (out.file) {
    case File::Temp:
        if (!temps_[out.index] && !anyLabel_) {
            return Fail(out.text + " is read before it is written");
        }
        break;
    case File::Texture:
        if (Is(k10To13) && !textures_[out.index]) {
            return Fail(out.text + " is read before it is loaded");
        }
        if (Is(k20 | k2x) && !textures_[out.index]) {
            return Fail(out.text + " is not declared");
        }
        break;
    case File::Input:
        if (Is(k2Up) && !inputs_[out.index]) {
            return Fail(out.text + " is not declared");
        }
        if (Is(k14) && hasPhase_ && !secondPhase_) {
            return Fail("colour registers are read in the second phase only");
        }
        break;
    case File::Position:
        if (!positionDeclared_) {
            return Fail("vPos is not declared");
        }
        break;
    case File::Face:
        if (!faceDeclared_) {
            return Fail("vFace is not declared");
        }
        break;
    case File::Constant: break;
    case File::Sampler: return Fail("a sampler is only a texture instruction's operand");
    case File::Color:
    case File::Depth: return Fail(out.text + " cannot be read");
    default: return Fail("'" + out.text + "' is not a source here");
    }
    return true;
}

bool Assembler::ArithmeticSource(const std::string& text, Operand& out)
{
    if (!Source(text, out)) {
        return false;
    }
    if (Is(k14) && out.file == File::Texture) {
        return Fail("in ps_1_4 t registers are read by texld and texcrd only");
    }
    return true;
}

bool Assembler::Destination(const std::string& text, Operand& out)
{
    std::string message;
    if (!PixelShaderSyntax::ParseDestination(text, out, message)) {
        return Fail(message);
    }
    if (!CheckRegister(out)) {
        return false;
    }
    const bool writable = out.file == File::Temp || (out.file == File::Texture && Is(k10To13)) ||
                          out.file == File::Color || out.file == File::Depth;
    if (!writable) {
        return Fail("cannot write " + out.text);
    }
    if (out.relative) {
        return Fail("a destination cannot be indexed");
    }
    if (Is(k10To13) && out.masked && out.mask != 0x7 && out.mask != 0x8 && out.mask != 0xF) {
        return Fail("before ps_1_4 a write mask is .rgb, .a or .rgba");
    }
    if (out.file == File::Depth && out.masked && out.mask != 0x1) {
        return Fail("oDepth takes .x only");
    }
    return true;
}

bool Assembler::ResultModifiers(const std::vector<std::string>& suffixes, float& scale, bool& saturate)
{
    for (const std::string& modifier : suffixes) {
        if (modifier == "sat") {
            saturate = true;
        } else if (modifier == "pp" && Is(k2Up)) {
        } else if (Is(k1x) && (modifier == "x2" || modifier == "x4" || modifier == "d2")) {
            scale *= modifier == "x2" ? 2.0f : modifier == "x4" ? 4.0f : 0.5f;
        } else if (Is(k14) && (modifier == "x8" || modifier == "d4" || modifier == "d8")) {
            scale *= modifier == "x8" ? 8.0f : modifier == "d4" ? 0.25f : 0.125f;
        } else {
            return Fail("unknown modifier _" + modifier + " for this version");
        }
    }
    return true;
}

bool Assembler::Predicate(const std::string& text, Operand& out)
{
    std::string message;
    if (!PixelShaderSyntax::ParseSource(text, out, message)) {
        return Fail(message);
    }
    if (out.file != File::Predicate || !CheckRegister(out) || out.negate || out.absolute || out.complement ||
        out.bias || out.signedScale || out.doubled || out.divide >= 0) {
        return Fail("'" + text + "' is not a predicate");
    }
    return true;
}

std::string Assembler::PredicateTest(const Operand& predicate, unsigned mask) const
{
    std::string components;
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            components += "xyzw"[predicate.swizzle[i]];
        }
    }
    const std::string test = "p0." + components;
    if (components.size() == 1) {
        return predicate.logicalNot ? "!" + test : test;
    }
    return predicate.logicalNot ? "not(" + test + ")" : test;
}

bool Assembler::Count(const Instruction& info, bool coIssue)
{
    static const std::map<Op, int> kSlots = {{Op::Lrp, 2}, {Op::Pow, 3},  {Op::Nrm, 3},  {Op::Sincos, 8},
                                             {Op::Crs, 2}, {Op::M3x2, 2}, {Op::M3x3, 3}, {Op::M3x4, 4},
                                             {Op::M4x3, 3}, {Op::M4x4, 4}};
    const auto found = kSlots.find(info.op);
    const int slots = Is(k1x) ? 1 : found == kSlots.end() ? 1 : found->second;
    if (info.flags & kTextureOp) {
        if ((texture_ += slots) > version_->texture) {
            return Fail("too many texture instructions for this version");
        }
    } else if (!coIssue && (arithmetic_ += slots) > version_->arithmetic) {
        return Fail("too many arithmetic instructions for this version");
    }
    if (!coIssue && (slots_ += slots) > version_->slots) {
        return Fail("too many instructions for this version");
    }
    return true;
}

void Assembler::MarkWritten(const Operand& target)
{
    switch (target.file) {
    case File::Temp: temps_[target.index] = true; break;
    case File::Texture: textures_[target.index] = true; break;
    case File::Color: colorWritten_ = colorWritten_ || target.index == 0; break;
    case File::Depth: depth_ = "oDepth.x"; break;
    default: break;
    }
}

// Applies the result modifiers and the version's range, then writes the masked components,
// only where the predicate holds when the statement has one.
void Assembler::Write(const Operand& target, std::string value, float scale, bool saturate, bool coIssue)
{
    if (!coIssue) {
        glsl_->Flush();
    }
    if (scale != 1.0f) {
        value = "(" + value + ") * " + PixelShaderGlsl::Float(scale);
    }
    if (saturate) {
        value = "clamp(" + value + ", 0.0, 1.0)";
    } else if (version_->range > 0.0f) {
        value = "clamp(" + value + ", " + PixelShaderGlsl::Float(-version_->range) + ", " +
                PixelShaderGlsl::Float(version_->range) + ")";
    }
    const std::string name = glsl_->NewValue();
    glsl_->Line("vec4 " + name + " = " + value + ";");
    const std::string components = Components(target.mask);
    const std::string to = glsl_->Target(target) + "." + components;
    const std::string from = name + "." + components;
    if (predicated_) {
        glsl_->Defer(to + " = mix(" + to + ", " + from + ", " + PredicateTest(predicate_, target.mask) + ");");
    } else {
        glsl_->Defer(to + " = " + from + ";");
    }
    MarkWritten(target);
}


bool Assembler::Definition(const Instruction& info, const std::vector<std::string>& operands)
{
    Operand target;
    std::string message;
    if (!PixelShaderSyntax::ParseDestination(operands[0], target, message)) {
        return Fail(message);
    }
    const File wanted = info.op == Op::Def ? File::Constant : info.op == Op::Defi ? File::IntConstant : File::BoolConstant;
    if (target.file != wanted || target.masked || target.relative) {
        return Fail(std::string(info.name) + " defines a " + (info.op == Op::Def ? "c" : info.op == Op::Defi ? "i" : "b") +
                    " register");
    }
    if (!CheckRegister(target)) {
        return false;
    }
    if (info.op == Op::Defb) {
        std::string value;
        for (char c : operands[1]) {
            value += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (value != "true" && value != "false") {
            return Fail("defb takes true or false");
        }
        glsl_->DefineBool(target.index, value == "true");
        return true;
    }
    if (info.op == Op::Defi) {
        std::array<int, 4> values{};
        for (int i = 0; i < 4; ++i) {
            if (!PixelShaderSyntax::ParseInt(operands[1 + i], values[i])) {
                return Fail("bad integer '" + operands[1 + i] + "'");
            }
        }
        glsl_->DefineInt(target.index, values);
        return true;
    }
    std::array<float, 4> values{};
    for (int i = 0; i < 4; ++i) {
        if (!PixelShaderSyntax::ParseFloat(operands[1 + i], values[i])) {
            return Fail("bad number '" + operands[1 + i] + "'");
        }
    }
    glsl_->DefineFloat(target.index, values);
    return true;
}

bool Assembler::Declaration(const PixelShaderSyntax::Statement& statement)
{
    if (instructionSeen_) {
        return Fail("dcl comes before the instructions");
    }
    Operand target;
    std::string message;
    if (!PixelShaderSyntax::ParseDestination(statement.operands[0], target, message)) {
        return Fail(message);
    }
    if (!CheckRegister(target) || target.relative) {
        return error_.empty() ? Fail("a declaration cannot be indexed") : false;
    }
    SamplerKind kind = SamplerKind::None;
    std::string usage;
    for (const std::string& suffix : statement.suffixes) {
        if (suffix == "pp" || suffix == "centroid") {
            continue;
        }
        const SamplerKind named = suffix == "2d" ? SamplerKind::Flat : suffix == "cube" ? SamplerKind::Cube
                                  : suffix == "volume"                 ? SamplerKind::Volume
                                                                       : SamplerKind::None;
        if (named != SamplerKind::None && kind == SamplerKind::None && usage.empty()) {
            kind = named;
        } else if (usage.empty() && kind == SamplerKind::None && Is(k30)) {
            usage = suffix;
        } else {
            return Fail("unknown declaration dcl_" + suffix);
        }
    }
    switch (target.file) {
    case File::Sampler:
        if (kind == SamplerKind::None || target.masked) {
            return Fail("a sampler is declared with dcl_2d, dcl_cube or dcl_volume");
        }
        if (samplers_[target.index]) {
            return Fail(target.text + " is declared twice");
        }
        samplers_[target.index] = true;
        glsl_->UseSampler(target.index, kind);
        return true;
    case File::Texture:
    case File::Input:
        if (kind != SamplerKind::None) {
            return Fail("dcl_2d, dcl_cube and dcl_volume declare samplers");
        }
        if (target.file == File::Texture) {
            textures_[target.index] = true;
            return usage.empty() || Fail("t registers take no usage");
        }
        if (Is(k30)) {
            // Inputs by usage: what the fixed vertex stage passes on, zero for the rest.
            std::size_t digits = usage.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) {
                --digits;
            }
            const std::string name = usage.substr(0, digits);
            const int index = digits < usage.size() && usage.size() - digits <= 2 ? std::stoi(usage.substr(digits)) : 0;
            static const char* const kUsages[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                                  "texcoord", "tangent", "binormal", "tessfactor", "color",
                                                  "fog", "depth", "sample"};
            if (usage.size() - digits > 2 ||
                std::find_if(std::begin(kUsages), std::end(kUsages), [&](const char* u) { return name == u; }) ==
                    std::end(kUsages)) {
                return Fail("a ps_3_0 input is declared with its usage, as dcl_texcoord0");
            }
            if (name == "texcoord" && index < 8) {
                glsl_->SetInput(target.index, "psTexCoord" + std::to_string(index));
            } else if (name == "color" && index < 2) {
                glsl_->SetInput(target.index, "psColor" + std::to_string(index));
            }
        } else if (!usage.empty()) {
            return Fail("usages are declared in ps_3_0 only");
        }
        inputs_[target.index] = true;
        return true;
    case File::Position:
    case File::Face:
        if (kind != SamplerKind::None || !usage.empty()) {
            return Fail(target.text + " is declared with a plain dcl");
        }
        if (target.file == File::Position) {
            positionDeclared_ = true;
            glsl_->UsePosition();
        } else {
            faceDeclared_ = true;
        }
        return true;
    default: return Fail("dcl cannot declare " + target.text);
    }
}

bool Assembler::Flow(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    const auto loops = std::count(blocks_.begin(), blocks_.end(), Block::Rep) +
                       std::count(blocks_.begin(), blocks_.end(), Block::Loop);
    const auto ifs = std::count(blocks_.begin(), blocks_.end(), Block::If) +
                     std::count(blocks_.begin(), blocks_.end(), Block::Else);
    const auto comparison = [&](std::string& test) {
        if (statement.suffixes.size() != 1 || !Comparison(statement.suffixes[0], false)) {
            return Fail("unknown comparison in " + statement.name);
        }
        if (operands.size() != 2) {
            return Fail(statement.name + "_" + statement.suffixes[0] + " takes two operands");
        }
        Operand a;
        Operand b;
        if (!ArithmeticSource(operands[0], a) || !ArithmeticSource(operands[1], b)) {
            return false;
        }
        if (!Replicated(a) || !Replicated(b)) {
            return Fail("a comparison reads one component of each source");
        }
        test = "(" + glsl_->Read(a) + ").x" + Comparison(statement.suffixes[0], false) + "(" + glsl_->Read(b) + ").x";
        return true;
    };
    const auto condition = [&](const std::string& text, std::string& test) {
        Operand operand;
        std::string message;
        if (!PixelShaderSyntax::ParseSource(text, operand, message)) {
            return Fail(message);
        }
        if (operand.file == File::BoolConstant) {
            if (!CheckRegister(operand) || operand.negate || operand.logicalNot || operand.swizzleLength) {
                return error_.empty() ? Fail("'" + text + "' is not a condition") : false;
            }
            test = "b[" + std::to_string(operand.index) + "]";
            return true;
        }
        operand = Operand{};
        if (!Predicate(text, operand)) {
            return false;
        }
        if (!Replicated(operand)) {
            return Fail("a predicate condition reads one component");
        }
        test = PredicateTest(operand, 1);
        return true;
    };
    const auto label = [&](const std::string& text, int& index) {
        Operand operand;
        std::string message;
        if (!PixelShaderSyntax::ParseSource(text, operand, message)) {
            return Fail(message);
        }
        if (operand.file != File::Label || operand.swizzleLength || operand.negate) {
            return Fail("'" + text + "' is not a label");
        }
        index = operand.index;
        return CheckRegister(operand);
    };
    const auto integer = [&](const std::string& text, int& index) {
        Operand operand;
        std::string message;
        if (!PixelShaderSyntax::ParseSource(text, operand, message)) {
            return Fail(message);
        }
        if (operand.file != File::IntConstant || operand.swizzleLength || operand.negate) {
            return Fail("'" + text + "' is not an integer constant");
        }
        index = operand.index;
        return CheckRegister(operand);
    };
    if (!statement.suffixes.empty() && info.op != Op::If && info.op != Op::Break) {
        return Fail(statement.name + " takes no modifiers");
    }
    switch (info.op) {
    case Op::If: {
        if (ifs >= version_->ifDepth) {
            return Fail("if blocks nest too deep");
        }
        std::string test;
        if (statement.suffixes.empty()) {
            if (operands.size() != 1) {
                return Fail("if takes one operand");
            }
            if (!condition(operands[0], test)) {
                return false;
            }
        } else if (!comparison(test)) {
            return false;
        }
        blocks_.push_back(Block::If);
        glsl_->Open("if (" + test + ") {");
        return true;
    }
    case Op::Else:
        if (blocks_.empty() || blocks_.back() != Block::If) {
            return Fail("else without if");
        }
        blocks_.back() = Block::Else;
        glsl_->Close();
        glsl_->Open("else {");
        return true;
    case Op::Endif:
        if (blocks_.empty() || (blocks_.back() != Block::If && blocks_.back() != Block::Else)) {
            return Fail("endif without if");
        }
        blocks_.pop_back();
        glsl_->Close();
        return true;
    case Op::Rep:
    case Op::Loop: {
        if (loops >= version_->loopDepth) {
            return Fail("loops nest too deep");
        }
        int index = 0;
        if (info.op == Op::Loop) {
            Operand counter;
            std::string message;
            if (!PixelShaderSyntax::ParseSource(operands[0], counter, message) || counter.file != File::Loop ||
                counter.swizzleLength) {
                return Fail("loop counts with aL");
            }
        }
        if (!integer(operands.back(), index)) {
            return false;
        }
        const std::string i = "i[" + std::to_string(index) + "]";
        const std::string counter = glsl_->NewValue();
        if (info.op == Op::Loop) {
            // aL belongs to the innermost loop; the outer loop's value comes back after it.
            glsl_->Open("{");
            glsl_->Line("int " + counter + "Saved = aL;");
            glsl_->Line("aL = " + i + ".y;");
            glsl_->Open("for (int " + counter + " = 0; " + counter + " < clamp(" + i + ".x, 0, 255); ++" + counter +
                        ", aL += " + i + ".z) {");
        } else {
            glsl_->Open("for (int " + counter + " = 0; " + counter + " < clamp(" + i + ".x, 0, 255); ++" + counter +
                        ") {");
        }
        blocks_.push_back(info.op == Op::Loop ? Block::Loop : Block::Rep);
        loopSaves_.push_back(counter + "Saved");
        return true;
    }
    case Op::Endrep:
    case Op::Endloop: {
        const Block wanted = info.op == Op::Endloop ? Block::Loop : Block::Rep;
        if (blocks_.empty() || blocks_.back() != wanted) {
            return Fail(std::string(info.name) + " without " + (wanted == Block::Loop ? "loop" : "rep"));
        }
        blocks_.pop_back();
        glsl_->Close();
        if (wanted == Block::Loop) {
            glsl_->Line("aL = " + loopSaves_.back() + ";");
            glsl_->Close();
        }
        loopSaves_.pop_back();
        return true;
    }
    case Op::Break:
    case Op::Breakp: {
        if (loops == 0) {
            return Fail(statement.name + " outside a loop");
        }
        std::string test;
        if (info.op == Op::Breakp) {
            if (!condition(operands[0], test)) {
                return false;
            }
            if (test.rfind("b[", 0) == 0) {
                return Fail("breakp takes the predicate");
            }
        } else if (!statement.suffixes.empty()) {
            if (!comparison(test)) {
                return false;
            }
        } else if (!operands.empty()) {
            return Fail("break takes no operands");
        }
        glsl_->Flush();
        glsl_->Line(test.empty() ? "break;" : "if (" + test + ") break;");
        return true;
    }
    case Op::Call:
    case Op::Callnz: {
        int index = 0;
        if (!label(operands[0], index)) {
            return false;
        }
        std::string test;
        if (info.op == Op::Callnz && !condition(operands[1], test)) {
            return false;
        }
        calls_.push_back({currentLabel_, index, line_});
        glsl_->Flush();
        glsl_->Line((test.empty() ? "" : "if (" + test + ") ") + PixelShaderGlsl::FunctionName(index) + "();");
        return true;
    }
    case Op::Label: {
        int index = 0;
        if (!label(operands[0], index)) {
            return false;
        }
        if (!blocks_.empty() || currentLabel_ >= 0) {
            return Fail("a label starts outside blocks and subroutines");
        }
        if (!labels_.insert(index).second) {
            return Fail("label l" + std::to_string(index) + " is defined twice");
        }
        mainEnded_ = true;
        currentLabel_ = index;
        glsl_->BeginFunction(index);
        return true;
    }
    case Op::Ret:
        if (!blocks_.empty()) {
            return Fail("ret inside a block");
        }
        if (currentLabel_ >= 0) {
            glsl_->EndFunction();
            currentLabel_ = -1;
        } else if (!mainEnded_) {
            mainEnded_ = true;
        } else {
            return Fail("ret outside a subroutine");
        }
        return true;
    default: return Fail("unhandled flow instruction");
    }
}

bool Assembler::CheckCalls()
{
    for (const Call& call : calls_) {
        if (!labels_.count(call.to)) {
            line_ = call.line;
            return Fail("call of undefined label l" + std::to_string(call.to));
        }
    }
    // Depth of calls from main, refusing recursion.
    std::map<int, std::vector<const Call*>> callsFrom;
    for (const Call& call : calls_) {
        callsFrom[call.from].push_back(&call);
    }
    std::map<int, int> depth;  // -1 while being walked
    bool ok = true;
    std::function<int(int)> walk = [&](int from) -> int {
        int deepest = 0;
        for (const Call* next : callsFrom[from]) {
            const Call& call = *next;
            if (!ok) {
                break;
            }
            const auto found = depth.find(call.to);
            if (found != depth.end() && found->second < 0) {
                line_ = call.line;
                ok = Fail("recursive call of l" + std::to_string(call.to));
                return 0;
            }
            int below = found != depth.end() ? found->second : (depth[call.to] = -1, depth[call.to] = walk(call.to));
            if (1 + below > version_->callDepth) {
                line_ = call.line;
                ok = Fail("calls nest too deep");
                return 0;
            }
            deepest = std::max(deepest, 1 + below);
        }
        return deepest;
    };
    walk(-1);
    for (int label : labels_) {
        if (ok && !depth.count(label)) {
            depth[label] = -1;
            depth[label] = walk(label);
        }
    }
    return ok;
}

bool Assembler::Arithmetic(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    float scale = 1.0f;
    bool saturate = false;
    std::vector<std::string> suffixes = statement.suffixes;
    std::string comparison;
    if (info.op == Op::Setp) {
        if (suffixes.empty() || !Comparison(suffixes[0], true)) {
            return Fail("setp needs a comparison, as setp_gt");
        }
        comparison = suffixes[0];
        suffixes.erase(suffixes.begin());
    }
    if (!ResultModifiers(suffixes, scale, saturate)) {
        return false;
    }
    std::size_t expected = static_cast<std::size_t>(info.operands);
    if (info.op == Op::Sincos) {
        expected = Is(k30) ? 2 : 4;
    }
    if (operands.size() != expected) {
        return Fail(statement.name + " takes " + std::to_string(expected) + " operands");
    }

    Operand target;
    if (info.op == Op::Setp) {
        std::string message;
        if (!PixelShaderSyntax::ParseDestination(operands[0], target, message)) {
            return Fail(message);
        }
        if (target.file != File::Predicate || !CheckRegister(target)) {
            return error_.empty() ? Fail("setp writes p0") : false;
        }
        if (scale != 1.0f || saturate) {
            return Fail("setp takes no result modifiers");
        }
    } else if (!Destination(operands[0], target)) {
        return false;
    }

    std::vector<Operand> sources(operands.size() - 1);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!ArithmeticSource(operands[1 + i], sources[i])) {
            return false;
        }
    }
    std::vector<std::string> s;
    for (const Operand& source : sources) {
        s.push_back(glsl_->Read(source));
    }
    const auto x = [&](int i) { return "(" + s[i] + ").x"; };
    if (info.flags & kScalar) {
        for (std::size_t i = 0; i < (info.op == Op::Pow ? 2u : 1u); ++i) {
            if (!Replicated(sources[i])) {
                return Fail(statement.name + " needs a single-component source");
            }
        }
    }
    if (Is(k10To13) && info.op == Op::Cnd && (sources[0].file != File::Temp || sources[0].index != 0 ||
                                                sources[0].swizzle[0] != 3 || !Replicated(sources[0]))) {
        return Fail("before ps_1_4 cnd tests r0.a");
    }

    std::string value;
    switch (info.op) {
    case Op::Mov: value = s[0]; break;
    case Op::Add: value = s[0] + " + " + s[1]; break;
    case Op::Sub: value = s[0] + " - " + s[1]; break;
    case Op::Mul: value = s[0] + " * " + s[1]; break;
    case Op::Mad: value = s[0] + " * " + s[1] + " + " + s[2]; break;
    case Op::Lrp: value = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")"; break;
    case Op::Dp3: value = "vec4(dot((" + s[0] + ").xyz, (" + s[1] + ").xyz))"; break;
    case Op::Dp4: value = "vec4(dot(" + s[0] + ", " + s[1] + "))"; break;
    case Op::Dp2add:
        if (!Replicated(sources[2])) {
            return Fail("dp2add adds one component of its third source");
        }
        value = "vec4(dot((" + s[0] + ").xy, (" + s[1] + ").xy) + " + x(2) + ")";
        break;
    case Op::Min: value = "min(" + s[0] + ", " + s[1] + ")"; break;
    case Op::Max: value = "max(" + s[0] + ", " + s[1] + ")"; break;
    case Op::Cmp: value = "mix(" + s[2] + ", " + s[1] + ", greaterThanEqual(" + s[0] + ", vec4(0.0)))"; break;
    case Op::Cnd:
        // Before 1.4 the condition is one value (r0.a); from 1.4 on it is per component.
        value = Is(k14) ? "mix(" + s[2] + ", " + s[1] + ", greaterThan(" + s[0] + ", vec4(0.5)))"
                        : "(" + x(0) + " > 0.5 ? " + s[1] + " : " + s[2] + ")";
        break;
    case Op::Rcp: value = "vec4(1.0 / " + x(0) + ")"; break;
    case Op::Rsq: value = "vec4(inversesqrt(abs(" + x(0) + ")))"; break;
    case Op::Exp:
    case Op::Expp: value = "vec4(exp2(" + x(0) + "))"; break;
    case Op::Log:
    case Op::Logp: value = "vec4(log2(abs(" + x(0) + ")))"; break;
    case Op::Pow: value = "vec4(pow(abs(" + x(0) + "), " + x(1) + "))"; break;
    case Op::Abs: value = "abs(" + s[0] + ")"; break;
    case Op::Frc: value = "fract(" + s[0] + ")"; break;
    case Op::Nrm: value = "(" + s[0] + " * inversesqrt(dot((" + s[0] + ").xyz, (" + s[0] + ").xyz)))"; break;
    case Op::Crs:
        if (target.mask & 0x8) {
            return Fail("crs writes x, y and z only");
        }
        value = "vec4(cross((" + s[0] + ").xyz, (" + s[1] + ").xyz), 0.0)";
        break;
    case Op::Sincos:
        if (target.mask & ~0x3u || !target.masked) {
            return Fail("sincos writes .x, .y or .xy");
        }
        value = "vec4(cos(" + x(0) + "), sin(" + x(0) + "), 0.0, 0.0)";
        break;
    case Op::M3x2:
    case Op::M3x3:
    case Op::M3x4:
    case Op::M4x3:
    case Op::M4x4: {
        const bool four = info.op == Op::M4x3 || info.op == Op::M4x4;
        const int rows = info.op == Op::M3x2 ? 2 : (info.op == Op::M3x4 || info.op == Op::M4x4) ? 4 : 3;
        value = "vec4(";
        for (int row = 0; row < 4; ++row) {
            if (row >= rows) {
                value += ", 0.0";
                continue;
            }
            Operand line = sources[1];
            line.index += row;
            if (!CheckRegister(line) || (line.file == File::Temp && !temps_[line.index] && !anyLabel_)) {
                return error_.empty() ? Fail("the matrix rows of " + statement.name + " are not all written") : false;
            }
            const std::string r = glsl_->Read(line);
            value += std::string(row ? ", " : "") +
                     (four ? "dot(" + s[0] + ", " + r + ")" : "dot((" + s[0] + ").xyz, (" + r + ").xyz)");
        }
        value += ")";
        break;
    }
    case Op::Bem:
        if (target.mask != 0x3 || target.file != File::Temp) {
            return Fail("bem writes an r register's .rg");
        }
        if (!hasPhase_ || secondPhase_) {
            return Fail("bem is a first-phase instruction");
        }
        glsl_->UseBump();
        {
            const std::string m = "psBumpEnv[" + std::to_string(target.index) + "]";
            value = "vec4((" + s[0] + ").x + " + m + ".x * (" + s[1] + ").x + " + m + ".z * (" + s[1] + ").y, (" +
                    s[0] + ").y + " + m + ".y * (" + s[1] + ").x + " + m + ".w * (" + s[1] + ").y, 0.0, 0.0)";
        }
        break;
    case Op::Dsx: value = "dFdx(" + s[0] + ")"; break;
    case Op::Dsy:
        // Rows run downwards: a target's GL rows do too, the window's run upwards.
        glsl_->UsePosition();
        value = "(dFdy(" + s[0] + ") * d3dFlipY)";
        break;
    case Op::Setp: {
        glsl_->Flush();
        const std::string name = glsl_->NewValue();
        glsl_->Line("bvec4 " + name + " = " + Comparison(comparison, true) + "(" + s[0] + ", " + s[1] + ");");
        for (int i = 0; i < 4; ++i) {
            if (target.mask & (1u << i)) {
                const std::string c(1, "xyzw"[i]);
                glsl_->Defer((predicated_ ? "if (" + PredicateTest(predicate_, 1u << i) + ") " : std::string()) +
                             "p0." + c + " = " + name + "." + c + ";");
            }
        }
        return Count(info, statement.coIssue);
    }
    default: return Fail("unhandled instruction " + statement.name);
    }
    if (!Count(info, statement.coIssue)) {
        return false;
    }
    Write(target, value, scale, saturate, statement.coIssue);
    return true;
}

bool Assembler::Sampler(const std::string& text, int& index, Operand& out)
{
    std::string message;
    if (!PixelShaderSyntax::ParseSource(text, out, message)) {
        return Fail(message);
    }
    if (out.file != File::Sampler || out.negate || out.absolute || out.relative) {
        return Fail("'" + text + "' is not a sampler");
    }
    if (!CheckRegister(out)) {
        return false;
    }
    if (!samplers_[out.index]) {
        return Fail(out.text + " is not declared");
    }
    if (out.swizzleLength && Is(k20)) {
        return Fail("a sampler takes no swizzle in ps_2_0");
    }
    index = out.index;
    return true;
}

// Texture instructions of ps_2_0 and later.
bool Assembler::Texture(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    std::vector<std::string> suffixes;
    for (const std::string& suffix : statement.suffixes) {
        if (suffix != "centroid" || info.op == Op::Texkill) {
            suffixes.push_back(suffix);
        }
    }
    float scale = 1.0f;
    bool saturate = false;
    if (!ResultModifiers(suffixes, scale, saturate)) {
        return false;
    }
    if (info.op == Op::Texkill) {
        Operand source;
        if (!Source(operands[0], source)) {
            return false;
        }
        if (Is(k20) && source.file != File::Temp && source.file != File::Texture) {
            return Fail("texkill tests an r or t register");
        }
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        glsl_->Line("if (any(lessThan((" + glsl_->Read(source) + ").xyz, vec3(0.0)))) discard;");
        return true;
    }
    const std::size_t expected = info.op == Op::Texld ? 3 : static_cast<std::size_t>(info.operands);
    if (operands.size() != expected) {
        return Fail(statement.name + " takes " + std::to_string(expected) + " operands");
    }
    Operand target;
    if (!Destination(operands[0], target)) {
        return false;
    }
    if (target.file != File::Temp) {
        return Fail(statement.name + " writes an r register");
    }
    Operand coordinates;
    if (!Source(operands[1], coordinates)) {
        return false;
    }
    if (Is(k20) && coordinates.file != File::Temp && coordinates.file != File::Texture) {
        return Fail(statement.name + " reads coordinates from a t or r register");
    }
    int sampler = 0;
    Operand samplerOperand;
    if (!Sampler(operands[2], sampler, samplerOperand)) {
        return false;
    }
    const std::string at = glsl_->Read(coordinates);
    const bool cube = glsl_->Sampler(sampler) == SamplerKind::Cube;
    std::string value;
    switch (info.op) {
    case Op::Texld: value = glsl_->Sample(sampler, at); break;
    case Op::Texldp:
        value = cube ? glsl_->Sample(sampler, at) : glsl_->Sample(sampler, at, "textureProj");
        if (!cube) {
            // textureProj divides by the last component it is given: hand it x, y (z) and w.
            const bool flat = glsl_->Sampler(sampler) == SamplerKind::Flat;
            value = "textureProj(psSampler" + std::to_string(sampler) + ", (" + at + ")." + (flat ? "xyw" : "xyzw") +
                    ")";
        }
        break;
    case Op::Texldb: value = glsl_->Sample(sampler, at, "texture", ", (" + at + ").w"); break;
    case Op::Texldl: value = glsl_->Sample(sampler, at, "textureLod", ", (" + at + ").w"); break;
    case Op::Texldd: {
        Operand dx;
        Operand dy;
        if (!Source(operands[3], dx) || !Source(operands[4], dy)) {
            return false;
        }
        const std::string part = cube || glsl_->Sampler(sampler) == SamplerKind::Volume ? ".xyz" : ".xy";
        value = glsl_->Sample(sampler, at, "textureGrad",
                              ", (" + glsl_->Read(dx) + ")" + part + ", (" + glsl_->Read(dy) + ")" + part);
        break;
    }
    default: return Fail("unhandled instruction " + statement.name);
    }
    if (samplerOperand.swizzleLength) {
        value = "(" + value + ").";
        for (int component : samplerOperand.swizzle) {
            value += "xyzw"[component];
        }
    }
    if (!Count(info, statement.coIssue)) {
        return false;
    }
    Write(target, value, scale, saturate, false);
    return true;
}

// Texture instructions of ps_1_1 to ps_1_3: tM is written from stage M's coordinates, reading
// an earlier tN.
bool Assembler::OldTexture(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    if (!statement.suffixes.empty()) {
        return Fail(statement.name + " takes no modifiers");
    }
    if (arithmeticSeen_) {
        return Fail("texture instructions come before arithmetic ones in this version");
    }
    Operand target;
    std::string message;
    if (!PixelShaderSyntax::ParseDestination(operands[0], target, message)) {
        return Fail(message);
    }
    if (target.file != File::Texture || target.masked || !CheckRegister(target)) {
        return error_.empty() ? Fail(statement.name + " names a t register") : false;
    }
    const int m = target.index;
    const std::string coordinates = "psTexCoord" + std::to_string(m);
    Operand source;
    std::string n;
    if (operands.size() >= 2) {
        if (!Source(operands[1], source)) {
            return false;
        }
        if (source.file != File::Texture || source.swizzleLength || source.negate || source.complement ||
            source.bias || source.signedScale) {
            return Fail(statement.name + " reads a plain t register");
        }
        if (source.index >= m) {
            return Fail(statement.name + " reads a lower t register than it writes");
        }
        n = glsl_->Read(source);
    }
    // The rows of a matrix instruction follow each other with the same source.
    const bool row2 = info.op == Op::Texm3x2tex || info.op == Op::Texm3x2depth;
    const bool row3 = info.op == Op::Texm3x3tex || info.op == Op::Texm3x3spec || info.op == Op::Texm3x3vspec ||
                      info.op == Op::Texm3x3;
    if (info.op == Op::Texm3x2pad || info.op == Op::Texm3x3pad) {
        const int kind = info.op == Op::Texm3x2pad ? 2 : 3;
        if (padKind_ == 0) {
            padKind_ = kind;
            padCount_ = 1;
            padFirst_ = m;
            padSource_ = source.index;
        } else if (padKind_ == 3 && kind == 3 && padCount_ == 1 && m == padFirst_ + 1 && source.index == padSource_) {
            padCount_ = 2;
        } else {
            return Fail(statement.name + " out of order");
        }
    } else if (row2 || row3) {
        if (padKind_ != (row2 ? 2 : 3) || padCount_ != padKind_ - 1 || m != padFirst_ + padCount_ ||
            source.index != padSource_) {
            return Fail(statement.name + " needs the pad rows before it");
        }
        padKind_ = 0;
    }
    const auto sample = [&](SamplerKind kind, const std::string& at) {
        glsl_->UseSampler(m, kind);
        return glsl_->Sample(m, at);
    };
    const std::string row = "dot(" + coordinates + ".xyz, " + n + ".xyz)";
    const std::string pad = "psPad" + std::to_string(padFirst_);
    std::string value;
    switch (info.op) {
    case Op::Tex: value = sample(SamplerKind::Flat, coordinates); break;
    case Op::Texcoord: value = "vec4(clamp(" + coordinates + ".xyz, 0.0, 1.0), 1.0)"; break;
    case Op::Texkill:
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        glsl_->Line("if (any(lessThan(" + coordinates + ".xyz, vec3(0.0)))) discard;");
        return true;
    case Op::Texbem:
    case Op::Texbeml: {
        // The bump-env matrix of stage M turns tN's red and green into a coordinate offset.
        glsl_->UseBump();
        const std::string mat = "psBumpEnv[" + std::to_string(m) + "]";
        value = sample(SamplerKind::Flat, "vec4(" + coordinates + ".x + " + mat + ".x * " + n + ".x + " + mat + ".z * " +
                                              n + ".y, " + coordinates + ".y + " + mat + ".y * " + n + ".x + " + mat +
                                              ".w * " + n + ".y, 0.0, 0.0)");
        if (info.op == Op::Texbeml) {
            const std::string lum = "psBumpLum[" + std::to_string(m) + "]";
            value = "(" + value + " * vec4(vec3(" + n + ".z * " + lum + ".x + " + lum + ".y), 1.0))";
        }
        break;
    }
    case Op::Texreg2ar: value = sample(SamplerKind::Flat, "vec4(" + n + ".w, " + n + ".x, 0.0, 0.0)"); break;
    case Op::Texreg2gb: value = sample(SamplerKind::Flat, "vec4(" + n + ".y, " + n + ".z, 0.0, 0.0)"); break;
    case Op::Texreg2rgb: value = sample(SamplerKind::Flat, "vec4(" + n + ".xyz, 0.0)"); break;
    case Op::Texm3x2pad:
    case Op::Texm3x3pad:
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        if (padCount_ == 1) {
            glsl_->Line("vec3 " + pad + " = vec3(0.0);");
        }
        glsl_->Line(pad + "." + (padCount_ == 1 ? "x" : "y") + " = " + row + ";");
        return true;
    case Op::Texm3x2tex: value = sample(SamplerKind::Flat, "vec4(" + pad + ".x, " + row + ", 0.0, 0.0)"); break;
    case Op::Texm3x2depth:
        // z / w of the two rows becomes the depth (1 when w is 0).
        value = "vec4(" + row + " == 0.0 ? 1.0 : " + pad + ".x / " + row + ")";
        glsl_->Flush();
        glsl_->Line("oDepth.x = clamp((" + row + " == 0.0 ? 1.0 : " + pad + ".x / " + row + "), 0.0, 1.0);");
        depth_ = "oDepth.x";
        break;
    case Op::Texm3x3: value = "vec4(" + pad + ".xy, " + row + ", 1.0)"; break;
    case Op::Texm3x3tex: value = sample(SamplerKind::Cube, "vec4(" + pad + ".xy, " + row + ", 0.0)"); break;
    case Op::Texm3x3spec:
    case Op::Texm3x3vspec: {
        // The normal from the three rows reflects the eye vector (a constant, or the rows' w).
        std::string eye;
        if (info.op == Op::Texm3x3spec) {
            Operand constant;
            if (!Source(operands[2], constant)) {
                return false;
            }
            if (constant.file != File::Constant || constant.swizzleLength) {
                return Fail("texm3x3spec takes the eye vector from a c register");
            }
            eye = "(" + glsl_->Read(constant) + ").xyz";
        } else {
            eye = "vec3(psTexCoord" + std::to_string(m - 2) + ".w, psTexCoord" + std::to_string(m - 1) + ".w, " +
                  coordinates + ".w)";
        }
        const std::string normal = "vec3(" + pad + ".xy, " + row + ")";
        value = sample(SamplerKind::Cube, "vec4(2.0 * " + normal + " * dot(" + normal + ", " + eye + ") / dot(" + normal +
                                              ", " + normal + ") - " + eye + ", 0.0)");
        break;
    }
    case Op::Texdp3: value = "vec4(" + row + ")"; break;
    case Op::Texdp3tex: value = sample(SamplerKind::Flat, "vec4(" + row + ", 0.0, 0.0, 0.0)"); break;
    default: return Fail("unhandled instruction " + statement.name);
    }
    if (!Count(info, false)) {
        return false;
    }
    Write(target, value, 1.0f, false, false);
    return true;
}

// Texture instructions of ps_1_4: texld and texcrd take coordinates (tN, or rN in the second
// phase) and write rM, sampling stage M.
bool Assembler::Texture14(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    if (arithmeticSeen_) {
        return Fail("texture instructions come before arithmetic ones in each phase");
    }
    if (!statement.suffixes.empty()) {
        return Fail(statement.name + " takes no modifiers");
    }
    if (info.op == Op::Texkill || info.op == Op::Texdepth) {
        Operand operand;
        std::string message;
        if (!PixelShaderSyntax::ParseDestination(operands[0], operand, message)) {
            return Fail(message);
        }
        if (!CheckRegister(operand) || operand.masked) {
            return error_.empty() ? Fail("bad operand of " + statement.name) : false;
        }
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        if (info.op == Op::Texdepth) {
            if (operand.file != File::Temp || operand.index != 5) {
                return Fail("texdepth takes r5");
            }
            if (hasPhase_ && !secondPhase_) {
                return Fail("texdepth is a second-phase instruction");
            }
            if (!temps_[5]) {
                return Fail("r5 is read before it is written");
            }
            glsl_->Line("oDepth.x = r[5].y == 0.0 ? 1.0 : clamp(r[5].x / r[5].y, 0.0, 1.0);");
            depth_ = "oDepth.x";
            return true;
        }
        if (operand.file == File::Temp && !temps_[operand.index]) {
            return Fail(operand.text + " is read before it is written");
        }
        if (operand.file != File::Temp && operand.file != File::Texture) {
            return Fail("texkill tests an r or t register");
        }
        glsl_->Line("if (any(lessThan(" + glsl_->Target(operand) + ".xyz, vec3(0.0)))) discard;");
        return true;
    }
    if (operands.size() != 2) {
        return Fail(statement.name + " takes 2 operands");
    }
    Operand target;
    if (!Destination(operands[0], target)) {
        return false;
    }
    if (target.file != File::Temp) {
        return Fail(statement.name + " writes an r register");
    }
    if (info.op == Op::Texld && target.masked) {
        return Fail("texld takes no write mask");
    }
    Operand source;
    std::string message;
    if (!PixelShaderSyntax::ParseSource(operands[1], source, message)) {
        return Fail(message);
    }
    if (!CheckRegister(source)) {
        return false;
    }
    if (source.negate || source.complement || source.bias || source.signedScale || source.doubled ||
        source.absolute || source.logicalNot) {
        return Fail(statement.name + " coordinates take _dz or _dw only");
    }
    const bool xyw = source.swizzleLength == 3 && source.swizzle[2] == 3;
    if (source.swizzleLength && !(source.swizzleLength == 3 && source.swizzle[0] == 0 && source.swizzle[1] == 1 &&
                                  (source.swizzle[2] == 2 || xyw))) {
        return Fail(statement.name + " coordinates are .xyz or .xyw");
    }
    if (source.file == File::Temp) {
        if (info.op == Op::Texcrd || !secondPhase_) {
            return Fail("texld from an r register needs the second phase");
        }
        if (!temps_[source.index]) {
            return Fail(source.text + " is read before it is written");
        }
        if (source.divide == 3 || xyw) {
            return Fail("an r register's coordinates are .xyz");
        }
    } else if (source.file != File::Texture) {
        return Fail(statement.name + " reads coordinates from a t or r register");
    }
    const std::string raw = glsl_->Target(source);
    std::string at = raw + (xyw ? ".xyw" : ".xyz");
    if (source.divide >= 0) {
        at = "vec3((" + at + ").xy / " + raw + (source.divide == 2 ? ".z" : ".w") + ", 1.0)";
    }
    std::string value;
    if (info.op == Op::Texld) {
        glsl_->UseSampler(target.index, SamplerKind::Flat);
        value = glsl_->Sample(target.index, "vec4(" + at + ", 1.0)");
    } else {
        value = "vec4(" + at + ", 1.0)";
    }
    if (!Count(info, false)) {
        return false;
    }
    Write(target, value, 1.0f, false, false);
    return true;
}

bool Assembler::Statement(const PixelShaderSyntax::Statement& statement)
{
    line_ = statement.line;
    const Instruction* info = FindInstruction(statement.name);
    if (!info || !Is(info->versions)) {
        return Fail("unknown instruction '" + statement.name + "' for this version");
    }
    const Op op = info->op;
    const bool declaration = op == Op::Def || op == Op::Defi || op == Op::Defb || op == Op::Dcl;
    const bool flow = op >= Op::If;
    if (info->operands >= 0 && statement.operands.size() != static_cast<std::size_t>(info->operands) &&
        op != Op::Sincos) {
        return Fail(statement.name + " takes " + std::to_string(info->operands) + " operands");
    }
    if (mainEnded_ && currentLabel_ < 0 && op != Op::Label && !declaration) {
        return Fail("after the main function's ret only subroutines follow");
    }
    if (statement.coIssue && (!Is(k1x) || !lastArithmetic_ || (info->flags & (kTextureOp | kNoResult)))) {
        return Fail("co-issue needs an arithmetic instruction before it in a 1.x shader");
    }
    predicated_ = false;
    if (!statement.predicate.empty()) {
        if (!Is(kFlowVersions)) {
            return Fail("predication needs ps_2_x or ps_3_0");
        }
        if (info->flags & (kNoResult | kTextureOp)) {
            return Fail(statement.name + " cannot be predicated");
        }
        predicate_ = Operand{};
        if (!Predicate(statement.predicate, predicate_)) {
            return false;
        }
        if (predicate_.swizzleLength != 0 && predicate_.swizzleLength != 1 && predicate_.swizzleLength != 4) {
            return Fail("a predicate takes a replicate or a full swizzle");
        }
        predicated_ = true;
    }
    const bool matrixRow = op == Op::Texm3x2tex || op == Op::Texm3x2depth || op == Op::Texm3x3pad ||
                           op == Op::Texm3x3tex || op == Op::Texm3x3spec || op == Op::Texm3x3vspec || op == Op::Texm3x3;
    if (padKind_ != 0 && !matrixRow) {
        return Fail("a pad instruction is followed by the rest of its matrix");
    }

    if (declaration) {
        if (!statement.suffixes.empty() && op != Op::Dcl) {
            return Fail(statement.name + " takes no modifiers");
        }
        if (op != Op::Dcl && Is(k1x) && instructionSeen_) {
            return Fail("def comes before the instructions in this version");
        }
        return op == Op::Dcl ? Declaration(statement) : Definition(*info, statement.operands);
    }
    instructionSeen_ = true;
    const bool wasArithmetic = lastArithmetic_;
    const unsigned lastMask = lastMask_;
    lastArithmetic_ = false;
    if (op == Op::Phase) {
        if (secondPhase_) {
            return Fail("one phase instruction only");
        }
        glsl_->Flush();
        secondPhase_ = true;
        arithmeticSeen_ = false;
        arithmetic_ = 0;
        texture_ = 0;
        return true;
    }
    if (flow) {
        if (++slots_ > version_->slots) {
            return Fail("too many instructions for this version");
        }
        return Flow(*info, statement);
    }
    if (op == Op::Nop) {
        return Count(*info, false);
    }
    if (info->flags & kTextureOp) {
        if (Is(k10To13)) {
            return OldTexture(*info, statement);
        }
        return Is(k14) ? Texture14(*info, statement) : Texture(*info, statement);
    }
    arithmeticSeen_ = true;
    if (!Arithmetic(*info, statement)) {
        return false;
    }
    Operand target;
    std::string ignored;
    PixelShaderSyntax::ParseDestination(statement.operands.empty() ? "" : statement.operands[0], target, ignored);
    if (statement.coIssue && (!wasArithmetic || (lastMask & target.mask) != 0)) {
        return Fail("co-issued instructions write different components");
    }
    lastArithmetic_ = !statement.coIssue;
    lastMask_ = target.mask;
    return true;
}

bool Assembler::Run(std::string_view source, AssembledPixelShader& out, std::string& error)
{
    std::vector<PixelShaderSyntax::Statement> statements;
    if (!PixelShaderSyntax::SplitSource(source, statements, error)) {
        return false;
    }
    if (statements.empty()) {
        error = "line 1: no shader version";
        return false;
    }
    const PixelShaderSyntax::Statement& first = statements.front();
    std::string name = first.name;
    for (const std::string& suffix : first.suffixes) {
        name += "_" + suffix;
    }
    line_ = first.line;
    version_ = FindVersion(name);
    if (!version_ || first.coIssue || !first.predicate.empty() || !first.operands.empty()) {
        error = "line " + std::to_string(first.line) + ": unsupported shader version '" + name + "'";
        return false;
    }
    glsl_ = std::make_unique<PixelShaderGlsl>(*version_);
    for (const PixelShaderSyntax::Statement& statement : statements) {
        hasPhase_ = hasPhase_ || (Is(k14) && statement.name == "phase");
        anyLabel_ = anyLabel_ || (Is(kFlowVersions) && statement.name == "label");
    }
    bool ok = true;
    for (std::size_t i = 1; ok && i < statements.size(); ++i) {
        ok = Statement(statements[i]);
    }
    if (ok) {
        line_ = statements.back().line;
        if (!blocks_.empty()) {
            ok = Fail("a block is not closed");
        } else if (currentLabel_ >= 0) {
            ok = Fail("subroutine l" + std::to_string(currentLabel_) + " does not end with ret");
        } else if (padKind_ != 0) {
            ok = Fail("a matrix lacks its last row");
        } else if (Is(k20 | k2x) && !colorWritten_) {
            ok = Fail("oC0 is never written");
        } else if (Is(k1x) && !temps_[0]) {
            ok = Fail("r0 is never written");
        } else {
            ok = CheckCalls();
        }
    }
    if (!ok) {
        error = error_;
        return false;
    }
    glsl_->Flush();
    out.major = version_->major;
    out.minor = version_->minor;
    out.fragmentBody = std::string(kAssembledBodyMark) + glsl_->Body(Is(k1x) ? "r[0]" : "oC[0]", depth_);
    return true;
}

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
    Assembler assembler;
    return assembler.Run(source, out, error);
}

std::string PixelShaderVertexBody(bool pretransformed)
{
    return FixedPositionFunction(pretransformed) + kVertexBody;
}

}  // namespace Host
