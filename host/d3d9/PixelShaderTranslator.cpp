/*
 * Checks pixel-shader assembly statement by statement against the rules of its version and feeds
 * accepted instructions to PixelShaderGlsl. Run reads the version from the first statement,
 * creates the writer, scans ahead for a phase and, in the flow versions, builds the subroutine
 * plan, then hands each later statement to Statement, which routes it to Declaration, Definition,
 * Flow, the texture handlers or Arithmetic. Shared state records what has been written or declared
 * (temps_ as per-register component masks, textures_, inputs_), the instruction counts, the
 * current predicate and the co-issue state. The first refusal stops the loop, and Run reports the
 * message left in error_.
 */
#include "host/d3d9/PixelShaderTranslator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace Host {

using namespace PixelShaderTranslation;

namespace PixelShaderTranslation {

// Lists a mask's components in xyzw order: 0x5 gives "xz", 0 gives an empty string.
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

// Maps a comparison suffix to a GLSL scalar operator or, when vector is set, to the matching bvec4
// function; any other suffix gives null, which setp treats as a missing comparison.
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

// True when all four swizzle entries are equal, as after ".x" or ".a"; the default swizzle x,y,z,w
// is not replicated.
bool Replicated(const Operand& operand)
{
    return std::all_of(operand.swizzle.begin(), operand.swizzle.end(), [&](int c) { return c == operand.swizzle[0]; });
}

}  // namespace PixelShaderTranslation

// Refuses an index at or beyond the version's count for its file; a file the version lacks has
// count 0, so p0 before ps_2_x or vPos before ps_3_0 fails. A relative index is allowed only on c
// and v in ps_3_0, and only while a loop block is open anywhere in blocks_.
bool PixelShaderTranslator::CheckRegister(const Operand& operand)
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

// Validates a source in three stages: syntax, register range, then the modifiers, swizzle and
// readability this version allows. Only whole-register readability is checked here; which
// components are read is left to CheckRead.
bool PixelShaderTranslator::Source(const std::string& text, Operand& out)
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
    // 1-, _bias and _bx2 exist only in the 1.x versions.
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
    // A 1.x source takes no swizzle, the full one or a single replicated letter; before ps_1_4
    // that letter must be .b or .a (component 2 or 3).
    if (old && out.swizzleLength > 1) {
        return Fail("a 1.x source takes a replicate swizzle only");
    }
    if (Is(k10To13) && out.swizzleLength == 1 && out.swizzle[0] < 2) {
        return Fail("only .b and .a replicate before ps_1_4");
    }
    // What may be read.
    switch (out.file) {
    case File::Temp:
        // temps_ holds a component mask, so this fails only when no component of the register has
        // been written yet.
        if (!temps_[out.index]) {
            return Fail(out.text + " is read before it is written");
        }
        break;
    case File::Texture:
        // In ps_1_0..1_3 a t register becomes readable once loaded or declared; in ps_2_0 and
        // ps_2_x it must be declared; other versions are not checked here.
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
        // hasPhase_ comes from Run's scan ahead, so in a ps_1_4 shader that has a phase, v
        // registers are refused throughout the first phase.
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

// Same as Source, except that a ps_1_4 arithmetic instruction may not read t registers at all.
bool PixelShaderTranslator::ArithmeticSource(const std::string& text, Operand& out)
{
    if (!Source(text, out)) {
        return false;
    }
    if (Is(k14) && out.file == File::Texture) {
        return Fail("in ps_1_4 t registers are read by texld and texcrd only");
    }
    return true;
}

// Parses and range-checks a destination, then limits what may be written: r, oC and oDepth always,
// t only in ps_1_0..1_3, and never with an index. An unmasked destination keeps mask 0xF, so it
// passes the 1.x mask rule.
bool PixelShaderTranslator::Destination(const std::string& text, Operand& out)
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

// Folds the opcode suffixes into one scale and a saturate flag; scales multiply, so _x4_d2 gives
// 2.0. _pp is accepted and ignored from ps_2_0 on, and _x8, _d4 and _d8 only in ps_1_4; any other
// suffix fails.
bool PixelShaderTranslator::ResultModifiers(const std::vector<std::string>& suffixes, float& scale, bool& saturate)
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

// Accepts only a bare p register with an optional '!' and swizzle; Statement then limits the
// swizzle length.
bool PixelShaderTranslator::Predicate(const std::string& text, Operand& out)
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

// Takes, for each written component, the predicate component its swizzle maps it to: with "(p0.y)"
// and mask 0x5 the test is "p0.yy". A single component gives a bool that '!' can negate, while
// several give a bvec, which needs not().
std::string PixelShaderTranslator::PredicateTest(const Operand& predicate, unsigned mask) const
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

// Charges the slot cost (from kSlots from ps_2_0 on, one each in 1.x, so sincos costs 8 and m4x4
// 4) to the texture or arithmetic count and to the total, failing once a version limit is passed.
// A co-issued instruction adds nothing to arithmetic_ or slots_.
bool PixelShaderTranslator::Count(const Instruction& info, bool coIssue)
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

// Records a write for later checks: temps_ gains the mask's components, a t register counts as
// loaded, only a write of oC0 satisfies Run's oC0 check, and oDepth sets depth_ to the expression
// Run passes to Body as the fragment depth.
void PixelShaderTranslator::MarkWritten(const Operand& target)
{
    switch (target.file) {
    case File::Temp: temps_[target.index] |= target.mask; break;
    case File::Texture: textures_[target.index] = true; break;
    case File::Color: colorWritten_ = colorWritten_ || target.index == 0; break;
    case File::Depth: depth_ = "oDepth.x"; break;
    default: break;
    }
}

// A read of r-register components that no instruction before has written is refused. Every
// write counts, predicated or inside a branch, so a component written on any path may be read;
// a call writes what its subroutine writes, and a subroutine starts with what is written before
// any call of it (PixelShaderSubroutines.h).
// places are the places of the swizzle the instruction reads (0x1 for a replicated scalar,
// the write mask for work per component).
bool PixelShaderTranslator::CheckRead(const Operand& source, unsigned places)
{
    if (source.file != File::Temp) {
        return true;
    }
    // Maps each place through the swizzle: for r1.yx (swizzle y,x,x,x) with places 0x3, read is
    // 0x3, and if only r1.x was written the message names r1.y.
    unsigned read = 0;
    for (int i = 0; i < 4; ++i) {
        if (places & (1u << i)) {
            read |= 1u << source.swizzle[i];
        }
    }
    const unsigned missing = read & ~temps_[source.index];
    if (missing == 0) {
        return true;
    }
    return Fail(PixelShaderSyntax::RegisterName(source.file, source.index) + "." + Components(missing) +
                " is read before it is written");
}

// Applies the result modifiers and the version's range, then writes the masked components,
// only where the predicate holds when the statement has one.
void PixelShaderTranslator::Write(const Operand& target, std::string value, float scale, bool saturate, bool coIssue)
{
    // A write that is not co-issued first flushes the writes still deferred, so both writes of a
    // co-issued pair land together after both values are computed, and neither instruction reads
    // the other's result.
    if (!coIssue) {
        glsl_->Flush();
    }
    // The scale is applied before the clamp, so _x2_sat doubles then saturates; without _sat the
    // version's range clamps when the version sets one above zero.
    if (scale != 1.0f) {
        value = "(" + value + ") * " + PixelShaderGlsl::Float(scale);
    }
    if (saturate) {
        value = "clamp(" + value + ", 0.0, 1.0)";
    } else if (version_->range > 0.0f) {
        value = "clamp(" + value + ", " + PixelShaderGlsl::Float(-version_->range) + ", " +
                PixelShaderGlsl::Float(version_->range) + ")";
    }
    // The whole vec4 goes into a fresh variable and only the masked components are copied from it:
    // for r0.xw, name.xw goes to the register's .xw.
    const std::string name = glsl_->NewValue();
    glsl_->Line("vec4 " + name + " = " + value + ";");
    const std::string components = Components(target.mask);
    const std::string to = glsl_->Target(target) + "." + components;
    const std::string from = name + "." + components;
    // A predicated write goes through mix with a bool or bvec test, keeping the old value wherever
    // the predicate is false.
    if (predicated_) {
        glsl_->Defer(to + " = mix(" + to + ", " + from + ", " + PredicateTest(predicate_, target.mask) + ");");
    } else {
        glsl_->Defer(to + " = " + from + ";");
    }
    // The components count as written even when predicated, per the rule above CheckRead.
    MarkWritten(target);
}


// Handles def, defi and defb: the target must be an unmasked, unindexed register of the matching
// c, i or b kind, and the values go to the writer as defined constants. Statement has already
// checked the operand count, so operands[1] to operands[4] exist where they are read.
bool PixelShaderTranslator::Definition(const Instruction& info, const std::vector<std::string>& operands)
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
        // defb compares without regard to case, so "TRUE" is accepted.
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

bool PixelShaderTranslator::Declaration(const PixelShaderSyntax::Statement& statement)
{
    // dcl must come before any instruction, in every version.
    if (instructionSeen_) {
        return Fail("dcl comes before the instructions");
    }
    Operand target;
    std::string message;
    if (!PixelShaderSyntax::ParseDestination(statement.operands[0], target, message)) {
        return Fail(message);
    }
    if (!CheckRegister(target) || target.relative) {
        // When CheckRegister failed it has already left its message; only the indexed case needs
        // one here.
        return error_.empty() ? Fail("a declaration cannot be indexed") : false;
    }
    SamplerKind kind = SamplerKind::None;
    std::string usage;
    // _pp and _centroid are ignored. The first of _2d, _cube or _volume sets the sampler kind, and
    // in ps_3_0 one other suffix may be a usage; a second kind, a kind together with a usage, or
    // any further suffix is refused.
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
        // A sampler may be declared once only.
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
            // A t register becomes readable through its declaration; a usage on it fails.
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
            // Only texcoord0..7 and color0..1 are bound to what the vertex stage writes; other
            // known usages leave the input at the writer's default of zero.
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
        // vPos also tells the writer that position is used; vFace only enables its reads.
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

// Translates one arithmetic instruction into a GLSL vec4 expression and hands it to Write. The
// steps run in order: the setp comparison suffix, result modifiers, operand count, destination,
// sources, per-instruction source rules, component read checks, building the expression, the slot
// count and finally the write; setp writes p0 itself and returns early.
bool PixelShaderTranslator::Arithmetic(const Instruction& info, const PixelShaderSyntax::Statement& statement)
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
        // The comparison is removed before ResultModifiers, so it is not refused there as an
        // unknown modifier.
        comparison = suffixes[0];
        suffixes.erase(suffixes.begin());
    }
    if (!ResultModifiers(suffixes, scale, saturate)) {
        return false;
    }
    std::size_t expected = static_cast<std::size_t>(info.operands);
    // sincos has two operands in ps_3_0 and four before, which is why Statement skips its count
    // check for this instruction.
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
        // setp must write a p register; a message CheckRegister left is kept.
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
    // Read is const, so turning the sources into GLSL text emits nothing before the checks below
    // pass.
    std::vector<std::string> s;
    for (const Operand& source : sources) {
        s.push_back(glsl_->Read(source));
    }
    const auto x = [&](int i) { return "(" + s[i] + ").x"; };
    // Scalar instructions take one component: the first source, and the second too for pow, must
    // be replicated, so "rcp r0, r1" without a swizzle is refused.
    if (info.flags & kScalar) {
        for (std::size_t i = 0; i < (info.op == Op::Pow ? 2u : 1u); ++i) {
            if (!Replicated(sources[i])) {
                return Fail(statement.name + " needs a single-component source");
            }
        }
    }
    // Before ps_1_4 cnd's condition must be exactly r0.a.
    if (Is(k10To13) && info.op == Op::Cnd && (sources[0].file != File::Temp || sources[0].index != 0 ||
                                                sources[0].swizzle[0] != 3 || !Replicated(sources[0]))) {
        return Fail("before ps_1_4 cnd tests r0.a");
    }

    for (std::size_t i = 0; i < sources.size(); ++i) {
        // places is what CheckRead tests: by default the write mask, since per-component work
        // reads the places it writes; dot products and the cases below read fixed places whatever
        // the mask, and scalar instructions read only the first place.
        unsigned places = target.mask;
        switch (info.op) {
        case Op::Dp3:
        case Op::Crs: places = 0x7; break;
        case Op::Dp4: places = 0xF; break;
        case Op::Dp2add: places = i < 2 ? 0x3 : 0x1; break;
        case Op::Nrm: places = 0x7 | target.mask; break;
        case Op::Bem: places = 0x3; break;
        // For sincos only the first source's replicated component is checked; any further sources
        // get no places.
        case Op::Sincos: places = i == 0 ? 0x1 : 0; break;
        case Op::M3x2:
        case Op::M3x3:
        case Op::M3x4:
        case Op::M4x3:
        case Op::M4x4:  // the rows are checked below
            // A matrix's second source gets no places here, since each of its rows is a separate
            // register checked in the loop below.
            places = i > 0 ? 0 : info.op == Op::M4x3 || info.op == Op::M4x4 ? 0xF : 0x7;
            break;
        default:
            if (info.flags & kScalar) {
                places = 0x1;
            }
            break;
        }
        if (!CheckRead(sources[i], places)) {
            return false;
        }
    }

    std::string value;
    switch (info.op) {
    case Op::Mov: value = s[0]; break;
    case Op::Add: value = s[0] + " + " + s[1]; break;
    case Op::Sub: value = s[0] + " - " + s[1]; break;
    case Op::Mul: value = s[0] + " * " + s[1]; break;
    case Op::Mad: value = s[0] + " * " + s[1] + " + " + s[2]; break;
    // mix(s2, s1, s0) is s0 * s1 + (1 - s0) * s2, the lrp order.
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
    // Each component of s0 at or above zero picks s1, otherwise s2.
    case Op::Cmp: value = "mix(" + s[2] + ", " + s[1] + ", greaterThanEqual(" + s[0] + ", vec4(0.0)))"; break;
    case Op::Cnd:
        // Before 1.4 the condition is one value (r0.a); from 1.4 on it is per component.
        value = Is(k14) ? "mix(" + s[2] + ", " + s[1] + ", greaterThan(" + s[0] + ", vec4(0.5)))"
                        : "(" + x(0) + " > 0.5 ? " + s[1] + " : " + s[2] + ")";
        break;
    // rcp, rsq, exp, log and pow act on the x of each replicated source and broadcast the result
    // to all four components; rsq, log and pow take the absolute value first.
    case Op::Rcp: value = "vec4(1.0 / " + x(0) + ")"; break;
    case Op::Rsq: value = "vec4(inversesqrt(abs(" + x(0) + ")))"; break;
    case Op::Exp:
    case Op::Expp: value = "vec4(exp2(" + x(0) + "))"; break;
    case Op::Log:
    case Op::Logp: value = "vec4(log2(abs(" + x(0) + ")))"; break;
    case Op::Pow: value = "vec4(pow(abs(" + x(0) + "), " + x(1) + "))"; break;
    case Op::Abs: value = "abs(" + s[0] + ")"; break;
    case Op::Frc: value = "fract(" + s[0] + ")"; break;
    // nrm divides all four components by the length of the xyz part.
    case Op::Nrm: value = "(" + s[0] + " * inversesqrt(dot((" + s[0] + ").xyz, (" + s[0] + ").xyz)))"; break;
    case Op::Crs:
        // crs fails on any w write, so an unmasked destination (mask 0xF) fails too.
        if (target.mask & 0x8) {
            return Fail("crs writes x, y and z only");
        }
        value = "vec4(cross((" + s[0] + ").xyz, (" + s[1] + ").xyz), 0.0)";
        break;
    case Op::Sincos:
        // sincos needs an explicit mask within .xy; x receives the cosine and y the sine.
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
        // Rows are consecutive registers from the second source: m3x2 r0, v0, c4 dots v0.xyz with
        // c4 and c5 and fills z and w with 0.0; the four-column forms use full four-component dot
        // products.
        const int rows = info.op == Op::M3x2 ? 2 : (info.op == Op::M3x4 || info.op == Op::M4x4) ? 4 : 3;
        value = "vec4(";
        for (int row = 0; row < 4; ++row) {
            if (row >= rows) {
                value += ", 0.0";
                continue;
            }
            Operand line = sources[1];
            line.index += row;
            // Each row register is range-checked and, when it is an r register, must already be
            // written.
            if (!CheckRegister(line) || (line.file == File::Temp && !temps_[line.index])) {
                return error_.empty() ? Fail("the matrix rows of " + statement.name + " are not all written") : false;
            }
            if (!CheckRead(line, four ? 0xF : 0x7)) {
                return false;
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
        // bem is allowed only in the first phase of a ps_1_4 shader that has a phase.
        if (!hasPhase_ || secondPhase_) {
            return Fail("bem is a first-phase instruction");
        }
        glsl_->UseBump();
        {
            // The bump matrix is picked by the destination's register index, with components 00,
            // 01, 10, 11: x = s0.x + m00 * s1.x + m10 * s1.y and y = s0.y + m01 * s1.x + m11 *
            // s1.y.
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
        // setp flushes first and defers each p0 component itself instead of going through Write,
        // so neither the range clamp nor MarkWritten applies; a predicated setp guards each
        // component with its own test.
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

// Runs the checks every statement shares, then routes it: declarations and definitions, phase,
// flow instructions, nop, texture instructions by version, and everything else to Arithmetic.
bool PixelShaderTranslator::Statement(const PixelShaderSyntax::Statement& statement)
{
    line_ = statement.line;
    const Instruction* info = PixelShaderVersions::FindInstruction(statement.name);
    if (!info || !Is(info->versions)) {
        return Fail("unknown instruction '" + statement.name + "' for this version");
    }
    const Op op = info->op;
    const bool declaration = op == Op::Def || op == Op::Defi || op == Op::Defb || op == Op::Dcl;
    const bool flow = op >= Op::If;
    // A negative count in the table leaves the operand count to the handler, and sincos is skipped
    // because its count varies by version.
    if (info->operands >= 0 && statement.operands.size() != static_cast<std::size_t>(info->operands) &&
        op != Op::Sincos) {
        return Fail(statement.name + " takes " + std::to_string(info->operands) + " operands");
    }
    // Once the main function has ended and no subroutine is open, only labels and declarations may
    // follow.
    if (mainEnded_ && currentLabel_ < 0 && op != Op::Label && !declaration) {
        return Fail("after the main function's ret only subroutines follow");
    }
    // A co-issued instruction must follow a non-co-issued arithmetic one in a 1.x shader and may
    // itself be neither a texture instruction nor one without a result.
    if (statement.coIssue && (!Is(k1x) || !lastArithmetic_ || (info->flags & (kTextureOp | kNoResult)))) {
        return Fail("co-issue needs an arithmetic instruction before it in a 1.x shader");
    }
    // The predicate state is reset on each statement, so Write and setp see only the current one.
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
        // swizzleLength 0 covers both no swizzle and .xyzw, so the lengths refused here are two
        // and three, as .xy or .xyz.
        if (predicate_.swizzleLength != 0 && predicate_.swizzleLength != 1 && predicate_.swizzleLength != 4) {
            return Fail("a predicate takes a replicate or a full swizzle");
        }
        predicated_ = true;
    }
    const bool matrixRow = op == Op::Texm3x2tex || op == Op::Texm3x2depth || op == Op::Texm3x3pad ||
                           op == Op::Texm3x3tex || op == Op::Texm3x3spec || op == Op::Texm3x3vspec || op == Op::Texm3x3;
    // While padKind_ marks an unfinished texture matrix, only its remaining row instructions may
    // come next.
    if (padKind_ != 0 && !matrixRow) {
        return Fail("a pad instruction is followed by the rest of its matrix");
    }

    if (declaration) {
        if (!statement.suffixes.empty() && op != Op::Dcl) {
            return Fail(statement.name + " takes no modifiers");
        }
        // In 1.x a definition must come before every instruction; dcl's order check is in
        // Declaration.
        if (op != Op::Dcl && Is(k1x) && instructionSeen_) {
            return Fail("def comes before the instructions in this version");
        }
        return op == Op::Dcl ? Declaration(statement) : Definition(*info, statement.operands);
    }
    instructionSeen_ = true;
    // The previous instruction's co-issue state is saved and then cleared, so any statement that
    // is not arithmetic breaks a co-issue pair.
    const bool wasArithmetic = lastArithmetic_;
    const unsigned lastMask = lastMask_;
    lastArithmetic_ = false;
    // phase flushes pending writes and resets the arithmetic and texture counts and
    // arithmeticSeen_ for the second phase, but not the total slots_.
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
        // Each flow instruction costs one slot.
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
    // The destination is parsed again only for its mask; Arithmetic has already accepted it.
    PixelShaderSyntax::ParseDestination(statement.operands.empty() ? "" : statement.operands[0], target, ignored);
    // A co-issued pair must write disjoint components, such as .rgb and .a.
    if (statement.coIssue && (!wasArithmetic || (lastMask & target.mask) != 0)) {
        return Fail("co-issued instructions write different components");
    }
    // After a co-issued instruction lastArithmetic_ is false, so a third instruction cannot join
    // the pair.
    lastArithmetic_ = !statement.coIssue;
    lastMask_ = target.mask;
    return true;
}

// Returns false with error taken from error_ on any refusal; on success out receives the version
// numbers and the fragment body prefixed by kAssembledBodyMark.
bool PixelShaderTranslator::Run(std::string_view source, AssembledPixelShader& out, std::string& error)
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
    // The version name is rebuilt from the split opcode: "ps" with suffixes "3" and "0" gives
    // "ps_3_0".
    std::string name = first.name;
    for (const std::string& suffix : first.suffixes) {
        name += "_" + suffix;
    }
    line_ = first.line;
    version_ = PixelShaderVersions::FindVersion(name);
    // The version line may carry no '+', predicate or operands.
    if (!version_ || first.coIssue || !first.predicate.empty() || !first.operands.empty()) {
        error = "line " + std::to_string(first.line) + ": unsupported shader version '" + name + "'";
        return false;
    }
    glsl_ = std::make_unique<PixelShaderGlsl>(*version_);
    // This scan sets hasPhase_ before any statement is checked, so the first-phase rules apply
    // from the start.
    for (const PixelShaderSyntax::Statement& statement : statements) {
        hasPhase_ = hasPhase_ || (Is(k14) && statement.name == "phase");
    }
    if (Is(kFlowVersions)) {
        // The plan is built from all statements up front, so a call counts as writing what its
        // subroutine writes before that subroutine is reached.
        subroutines_ = PixelShaderSubroutines::MakePlan(statements, *version_);
    }
    bool ok = true;
    // Statement 0 is the version line; the loop stops at the first refusal.
    for (std::size_t i = 1; ok && i < statements.size(); ++i) {
        ok = Statement(statements[i]);
    }
    if (ok) {
        // End-of-source errors are reported at the last statement's line and checked in this
        // order.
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
    // 1.x shaders output r0 and the others oC0; depth_ stays empty unless oDepth was written.
    out.fragmentBody = std::string(kAssembledBodyMark) + glsl_->Body(Is(k1x) ? "r[0]" : "oC[0]", depth_);
    return true;
}

}  // namespace Host
