/*
 * Translates texture instructions into GLSL through three paths. Texture handles ps_2_0 and later,
 * using samplers sN that must be declared. OldTexture handles ps_1_1 to ps_1_3, writing tM from
 * stage M; the multi-row matrix sequences are tracked in padKind_, padCount_, padFirst_ and
 * padSource_ across calls. Texture14 handles ps_1_4, writing rM. Each path checks its operands and
 * the components read, then counts the instruction with Count. It either emits a discard or depth
 * line itself, or stores the built value through Write.
 */
#include "host/d3d9/PixelShaderTranslator.h"

namespace Host {

using namespace PixelShaderTranslation;

// Parses sN with no negate, absolute value or relative addressing; the register must be declared
// in samplers_. A swizzle is refused only in ps_2_0.
bool PixelShaderTranslator::Sampler(const std::string& text, int& index, Operand& out)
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
bool PixelShaderTranslator::Texture(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    std::vector<std::string> suffixes;
    // The centroid suffix is dropped, except on texkill, where it stays and reaches
    // ResultModifiers.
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
        // ps_2_0 alone limits the tested register to r or t.
        if (Is(k20) && source.file != File::Temp && source.file != File::Texture) {
            return Fail("texkill tests an r or t register");
        }
        // From ps_2_0 on all four components are tested (a clip of four values is this one
        // instruction), so all four must have been written.
        if (!CheckRead(source, 0xF)) {
            return false;
        }
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        glsl_->Line("if (any(lessThan(" + glsl_->Read(source) + ", vec4(0.0)))) discard;");
        return true;
    }
    // texld always takes destination, coordinates and sampler; the others use the instruction
    // table's count, which covers texldd's two gradient operands.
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
    // A flat lookup reads x and y, a cube or volume one z too; w divides, biases or picks the level.
    const unsigned lookup = cube || glsl_->Sampler(sampler) == SamplerKind::Volume ? 0x7 : 0x3;
    const bool readsW = info.op == Op::Texldp || info.op == Op::Texldb || info.op == Op::Texldl;
    if (!CheckRead(coordinates, lookup | (readsW ? 0x8 : 0))) {
        return false;
    }
    std::string value;
    switch (info.op) {
    case Op::Texld: value = glsl_->Sample(sampler, at); break;
    case Op::Texldp:
        value = cube ? glsl_->Sample(sampler, at) : glsl_->Sample(sampler, at, "textureProj");
        if (!cube) {
            // textureProj divides by the last component it is given: hand it x, y (z) and w.
            const bool flat = glsl_->Sampler(sampler) == SamplerKind::Flat;
            // .xyw makes textureProj divide x and y by w for a flat sampler; a volume sampler gets
            // all four components. A cube sampler keeps the plain lookup with no divide.
            value = "textureProj(psSampler" + std::to_string(sampler) + ", (" + at + ")." + (flat ? "xyw" : "xyzw") +
                    ")";
        }
        break;
    // texldb passes w as the bias argument, and texldl passes it as the level of detail.
    case Op::Texldb: value = glsl_->Sample(sampler, at, "texture", ", (" + at + ").w"); break;
    case Op::Texldl: value = glsl_->Sample(sampler, at, "textureLod", ", (" + at + ").w"); break;
    case Op::Texldd: {
        Operand dx;
        Operand dy;
        if (!Source(operands[3], dx) || !Source(operands[4], dy) || !CheckRead(dx, lookup) ||
            !CheckRead(dy, lookup)) {
            return false;
        }
        // Gradients use the same two or three components as the lookup itself.
        const std::string part = cube || glsl_->Sampler(sampler) == SamplerKind::Volume ? ".xyz" : ".xy";
        value = glsl_->Sample(sampler, at, "textureGrad",
                              ", (" + glsl_->Read(dx) + ")" + part + ", (" + glsl_->Read(dy) + ")" + part);
        break;
    }
    default: return Fail("unhandled instruction " + statement.name);
    }
    // The sampler's swizzle is applied to the sampled value; for example, s0.wzyx gives
    // "(value).wzyx".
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
bool PixelShaderTranslator::OldTexture(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    if (!statement.suffixes.empty()) {
        return Fail(statement.name + " takes no modifiers");
    }
    // Once any arithmetic instruction has been seen, every later texture instruction of this kind
    // fails.
    if (arithmeticSeen_) {
        return Fail("texture instructions come before arithmetic ones in this version");
    }
    Operand target;
    std::string message;
    if (!PixelShaderSyntax::ParseDestination(operands[0], target, message)) {
        return Fail(message);
    }
    // A full mask written out is the same as none.
    if (target.file != File::Texture || (target.masked && target.mask != 0xF) || !CheckRegister(target)) {
        // Fail runs only when error_ is still empty, so a message from CheckRegister is kept.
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
        // tN must be below tM; for example, writing t2 may read t0 or t1, but not t2 or t3.
        if (source.index >= m) {
            return Fail(statement.name + " reads a lower t register than it writes");
        }
        n = glsl_->Read(source);
    }
    // The rows of a matrix instruction follow each other with the same source.
    const bool row2 = info.op == Op::Texm3x2tex || info.op == Op::Texm3x2depth;
    const bool row3 = info.op == Op::Texm3x3tex || info.op == Op::Texm3x3spec || info.op == Op::Texm3x3vspec ||
                      info.op == Op::Texm3x3;
    // Sequence check: texm3x2pad starts a two-row sequence. A texm3x3pad starts a three-row one,
    // and a second texm3x3pad on the next t register with the same source makes two rows. Any
    // other pad while one is pending fails. For example, texm3x3pad t1, t0; texm3x3pad t2, t0;
    // texm3x3tex t3, t0 passes, because 3 = padFirst_ 1 + padCount_ 2.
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
        // Clearing padKind_ after the final row lets a new sequence begin.
        padKind_ = 0;
    }
    // The sampler for stage m is registered with the lookup kind before the sample expression is
    // built.
    const auto sample = [&](SamplerKind kind, const std::string& at) {
        glsl_->UseSampler(m, kind);
        return glsl_->Sample(m, at);
    };
    // row is one matrix row: stage M's coordinates dotted with tN. All rows of a sequence share
    // one psPad vector, named after the first pad register.
    const std::string row = "dot(" + coordinates + ".xyz, " + n + ".xyz)";
    const std::string pad = "psPad" + std::to_string(padFirst_);
    std::string value;
    switch (info.op) {
    case Op::Tex: value = sample(SamplerKind::Flat, coordinates); break;
    // texcoord clamps the coordinates to 0..1 and sets w to 1.
    case Op::Texcoord: value = "vec4(clamp(" + coordinates + ".xyz, 0.0, 1.0), 1.0)"; break;
    case Op::Texkill:
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        // In these versions, texkill tests the xyz of stage M's coordinates, not a register value.
        glsl_->Line("if (any(lessThan(" + coordinates + ".xyz, vec3(0.0)))) discard;");
        return true;
    case Op::Texbem:
    case Op::Texbeml: {
        // The bump-env matrix of stage M turns tN's red and green into a coordinate offset.
        glsl_->UseBump();
        const std::string mat = "psBumpEnv[" + std::to_string(m) + "]";
        // The offset is u += mat.x*n.x + mat.z*n.y and v += mat.y*n.x + mat.w*n.y, using
        // psBumpEnv[M].
        value = sample(SamplerKind::Flat, "vec4(" + coordinates + ".x + " + mat + ".x * " + n + ".x + " + mat + ".z * " +
                                              n + ".y, " + coordinates + ".y + " + mat + ".y * " + n + ".x + " + mat +
                                              ".w * " + n + ".y, 0.0, 0.0)");
        if (info.op == Op::Texbeml) {
            const std::string lum = "psBumpLum[" + std::to_string(m) + "]";
            // texbeml scales red, green and blue by n.z*lum.x + lum.y; alpha is left unchanged.
            value = "(" + value + " * vec4(vec3(" + n + ".z * " + lum + ".x + " + lum + ".y), 1.0))";
        }
        break;
    }
    // texreg2ar looks up with tN's alpha and red, and texreg2gb with its green and blue.
    case Op::Texreg2ar: value = sample(SamplerKind::Flat, "vec4(" + n + ".w, " + n + ".x, 0.0, 0.0)"); break;
    case Op::Texreg2gb: value = sample(SamplerKind::Flat, "vec4(" + n + ".y, " + n + ".z, 0.0, 0.0)"); break;
    case Op::Texreg2rgb: value = sample(SamplerKind::Flat, "vec4(" + n + ".xyz, 0.0)"); break;
    case Op::Texm3x2pad:
    case Op::Texm3x3pad:
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        // The first pad declares the shared vector; the first row then fills x and the second
        // fills y. A pad writes no t register.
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
    // texm3x3 samples nothing; it yields the three row results with w set to 1.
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
            // The eye vector is taken from the w of the three rows' coordinate sets, stages m-2,
            // m-1 and m.
            eye = "vec3(psTexCoord" + std::to_string(m - 2) + ".w, psTexCoord" + std::to_string(m - 1) + ".w, " +
                  coordinates + ".w)";
        }
        const std::string normal = "vec3(" + pad + ".xy, " + row + ")";
        // The reflection is R = 2N(N·E)/(N·N) − E, so N need not be normalized.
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
    // Old texture results take no scale or saturate.
    Write(target, value, 1.0f, false, false);
    return true;
}

// Texture instructions of ps_1_4: texld and texcrd take coordinates (tN, or rN in the second
// phase) and write rM, sampling stage M.
bool PixelShaderTranslator::Texture14(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    if (arithmeticSeen_) {
        return Fail("texture instructions come before arithmetic ones in each phase");
    }
    if (!statement.suffixes.empty()) {
        return Fail(statement.name + " takes no modifiers");
    }
    // texkill and texdepth take a destination-form operand that must be unmasked or fully masked.
    if (info.op == Op::Texkill || info.op == Op::Texdepth) {
        Operand operand;
        std::string message;
        if (!PixelShaderSyntax::ParseDestination(operands[0], operand, message)) {
            return Fail(message);
        }
        if (!CheckRegister(operand) || (operand.masked && operand.mask != 0xF)) {
            return error_.empty() ? Fail("bad operand of " + statement.name) : false;
        }
        if (!Count(info, false)) {
            return false;
        }
        glsl_->Flush();
        if (info.op == Op::Texdepth) {
            // Only r5 is accepted, and in shaders with phases only in the second phase. The depth
            // is r5.x / r5.y, clamped to 0..1, or 1 when y is 0.
            if (operand.file != File::Temp || operand.index != 5) {
                return Fail("texdepth takes r5");
            }
            if (hasPhase_ && !secondPhase_) {
                return Fail("texdepth is a second-phase instruction");
            }
            if (!temps_[5]) {
                return Fail("r5 is read before it is written");
            }
            if (!CheckRead(operand, 0x3)) {
                return false;
            }
            glsl_->Line("oDepth.x = r[5].y == 0.0 ? 1.0 : clamp(r[5].x / r[5].y, 0.0, 1.0);");
            depth_ = "oDepth.x";
            return true;
        }
        if (operand.file == File::Temp && !temps_[operand.index]) {
            return Fail(operand.text + " is read before it is written");
        }
        if (!CheckRead(operand, 0x7)) {
            return false;
        }
        if (operand.file != File::Temp && operand.file != File::Texture) {
            return Fail("texkill tests an r or t register");
        }
        // Only xyz is tested, matching the 0x7 read check above.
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
    if (info.op == Op::Texld && target.masked && target.mask != 0xF) {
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
    // Only .xyz or .xyw are accepted; for example, t0.xyw has the swizzle 0, 1, 3.
    const bool xyw = source.swizzleLength == 3 && source.swizzle[2] == 3;
    if (source.swizzleLength && !(source.swizzleLength == 3 && source.swizzle[0] == 0 && source.swizzle[1] == 1 &&
                                  (source.swizzle[2] == 2 || xyw))) {
        return Fail(statement.name + " coordinates are .xyz or .xyw");
    }
    // r coordinates are allowed only for texld in the second phase, never with _dw or .xyw.
    if (source.file == File::Temp) {
        if (info.op == Op::Texcrd || !secondPhase_) {
            return Fail("texld from an r register needs the second phase");
        }
        if (!temps_[source.index]) {
            return Fail(source.text + " is read before it is written");
        }
        // A flat lookup reads x and y (z too when it divides by z).
        if (!CheckRead(source, source.divide == 2 ? 0x7 : 0x3)) {
            return false;
        }
        if (source.divide == 3 || xyw) {
            return Fail("an r register's coordinates are .xyz");
        }
    } else if (source.file != File::Texture) {
        return Fail(statement.name + " reads coordinates from a t or r register");
    }
    const std::string raw = glsl_->Target(source);
    std::string at = raw + (xyw ? ".xyw" : ".xyz");
    // With a divide, x and y are divided by z or w. For example, a divide of 2 on t0 gives
    // vec3((t0.xyz).xy / t0.z, 1.0).
    if (source.divide >= 0) {
        at = "vec3((" + at + ").xy / " + raw + (source.divide == 2 ? ".z" : ".w") + ", 1.0)";
    }
    std::string value;
    // texld samples stage M, the index of the rM it writes; texcrd copies the coordinates with w
    // set to 1.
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

}  // namespace Host
