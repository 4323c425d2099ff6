#include "host/d3d9/PixelShaderAssembler.h"

#include "host/d3d9/FixedProgram.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Host {

namespace {

enum VersionBit : unsigned { k11 = 1, k12 = 2, k13 = 4, k14 = 8, k20 = 16 };
constexpr unsigned k1x = k11 | k12 | k13 | k14;
constexpr unsigned kAll = k1x | k20;

struct Limits {
    int temps;
    int textures;
    int constants;
    int samplers;
    int arithmetic;
    int texture;
    float range;  // values are clamped to [-range, range]; 0: no clamp
};

enum class Op { Mov, Add, Sub, Mul, Mad, Lrp, Dp3, Dp4, Min, Max, Cmp, Cnd, Rcp, Rsq, Exp, Log, Pow, Abs, Frc,
                Nrm, Nop, Tex, Texld, Def, Dcl, Dcl2d, Phase };

struct OpInfo {
    const char* name;
    Op op;
    int sources;
    unsigned versions;
    bool scalar;  // sources are single components (replicate swizzles)
};

constexpr OpInfo kOps[] = {
    {"mov", Op::Mov, 1, kAll, false},          {"add", Op::Add, 2, kAll, false},
    {"sub", Op::Sub, 2, kAll, false},          {"mul", Op::Mul, 2, kAll, false},
    {"mad", Op::Mad, 3, kAll, false},          {"lrp", Op::Lrp, 3, kAll, false},
    {"dp3", Op::Dp3, 2, kAll, false},          {"dp4", Op::Dp4, 2, k12 | k13 | k14 | k20, false},
    {"min", Op::Min, 2, k20, false},           {"max", Op::Max, 2, k20, false},
    {"cmp", Op::Cmp, 3, k12 | k13 | k14 | k20, false},
    {"cnd", Op::Cnd, 3, k1x, false},           {"rcp", Op::Rcp, 1, k20, true},
    {"rsq", Op::Rsq, 1, k20, true},            {"exp", Op::Exp, 1, k20, true},
    {"log", Op::Log, 1, k20, true},            {"pow", Op::Pow, 2, k20, true},
    {"abs", Op::Abs, 1, k20, false},           {"frc", Op::Frc, 1, k20, false},
    {"nrm", Op::Nrm, 1, k20, false},           {"nop", Op::Nop, 0, kAll, false},
    {"tex", Op::Tex, 0, k11 | k12 | k13, false}, {"texld", Op::Texld, 1, k14 | k20, false},
    {"def", Op::Def, 0, kAll, false},          {"dcl", Op::Dcl, 0, k20, false},
    {"dcl_2d", Op::Dcl2d, 0, k20, false},      {"phase", Op::Phase, 0, k14, false},
};

constexpr int kMaxSamplers = 16;
constexpr int kMaxTexCoords = 8;
constexpr int kMaxConstants = 32;
constexpr std::size_t kMaxSourceBytes = 1 << 20;

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Comments become spaces, so line numbers stay.
std::string StripComments(std::string_view source)
{
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size();) {
        if (source[i] == ';' || (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '/')) {
            while (i < source.size() && source[i] != '\n') {
                ++i;
            }
        } else if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i += 2;
            while (i < source.size() && !(source[i] == '*' && i + 1 < source.size() && source[i + 1] == '/')) {
                out += source[i] == '\n' ? '\n' : ' ';
                ++i;
            }
            i = std::min(i + 2, source.size());
        } else {
            out += source[i] == '\r' ? '\n' : source[i];
            ++i;
        }
    }
    return out;
}

std::string Float(float value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string out = text;
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

struct Register {
    char kind = 0;  // 'r', 't', 'v', 'c', 's', 'o' (oC0)
    int index = 0;
};

struct Source {
    Register reg;
    std::array<int, 4> swizzle{0, 1, 2, 3};
    bool negate = false;
    bool complement = false;
    bool bias = false;
    bool signedScale = false;  // _bx2
    bool doubled = false;      // _x2
};

class Assembler {
public:
    bool Run(std::string_view source, AssembledPixelShader& out, std::string& error);

private:
    bool Fail(const std::string& message)
    {
        error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }
    bool ParseVersion(std::string_view text);
    bool ParseRegister(std::string_view text, Register& reg);
    bool ParseMask(std::string_view text, unsigned& mask);
    bool ParseSource(std::string_view text, Source& source);
    bool CheckReadable(const Register& reg);
    bool Instruction(std::string_view text);
    bool Definition(const std::vector<std::string_view>& operands);
    bool Declaration(Op op, const std::vector<std::string_view>& operands);
    std::string SourceExpression(const Source& source) const;
    static std::string RegisterName(const Register& reg);
    void FlushWrites();

    unsigned version_ = 0;
    unsigned major_ = 0;
    unsigned minor_ = 0;
    Limits limits_{};
    int line_ = 0;
    std::string error_;
    std::string code_;
    std::vector<std::string> pendingWrites_;
    std::array<float, 4> defined_[kMaxConstants]{};
    bool isDefined_[kMaxConstants] = {};
    bool tempWritten_[12] = {};
    bool textureWritten_[kMaxTexCoords] = {};
    bool textureDeclared_[kMaxTexCoords] = {};
    bool colorDeclared_[2] = {};
    bool samplerDeclared_[kMaxSamplers] = {};
    bool samplerUsed_[kMaxSamplers] = {};
    bool outputWritten_ = false;
    bool arithmeticSeen_ = false;
    bool phaseSeen_ = false;
    bool lastWasArithmetic_ = false;
    int arithmeticCount_ = 0;
    int textureCount_ = 0;
    int results_ = 0;
};

bool Assembler::ParseVersion(std::string_view text)
{
    const std::string lower = Lower(Trim(text));
    struct Known {
        const char* underscore;
        const char* dot;
        unsigned bit, major, minor;
        Limits limits;
    };
    static const Known known[] = {
        {"ps_1_1", "ps.1.1", k11, 1, 1, {2, 4, 8, 0, 8, 4, 1.0f}},
        {"ps_1_2", "ps.1.2", k12, 1, 2, {2, 4, 8, 0, 8, 4, 1.0f}},
        {"ps_1_3", "ps.1.3", k13, 1, 3, {2, 4, 8, 0, 8, 4, 1.0f}},
        {"ps_1_4", "ps.1.4", k14, 1, 4, {6, 6, 8, 0, 16, 12, 8.0f}},
        {"ps_2_0", "ps.2.0", k20, 2, 0, {12, 8, 32, 16, 64, 32, 0.0f}},
    };
    for (const Known& entry : known) {
        if (lower == entry.underscore || lower == entry.dot) {
            version_ = entry.bit;
            major_ = entry.major;
            minor_ = entry.minor;
            limits_ = entry.limits;
            return true;
        }
    }
    return Fail("unsupported shader version '" + std::string(Trim(text)) + "'");
}

bool Assembler::ParseRegister(std::string_view text, Register& reg)
{
    const std::string lower = Lower(text);
    std::size_t digits = 1;
    if (lower.rfind("oc", 0) == 0) {
        reg.kind = 'o';
        digits = 2;
    } else if (!lower.empty() && std::string_view("rtvcs").find(lower[0]) != std::string_view::npos) {
        reg.kind = lower[0];
    } else {
        return Fail("unknown register '" + std::string(text) + "'");
    }
    if (lower.size() <= digits || lower.size() > digits + 2) {
        return Fail("bad register '" + std::string(text) + "'");
    }
    int index = 0;
    for (std::size_t i = digits; i < lower.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(lower[i]))) {
            return Fail("bad register '" + std::string(text) + "'");
        }
        index = index * 10 + (lower[i] - '0');
    }
    reg.index = index;
    int count = 0;
    switch (reg.kind) {
    case 'r': count = limits_.temps; break;
    case 't': count = limits_.textures; break;
    case 'v': count = 2; break;
    case 'c': count = limits_.constants; break;
    case 's': count = limits_.samplers; break;
    case 'o': count = version_ == k20 ? 1 : 0; break;
    default: break;
    }
    if (index >= count) {
        return Fail("register '" + std::string(text) + "' is outside this version");
    }
    return true;
}

bool Assembler::ParseMask(std::string_view text, unsigned& mask)
{
    mask = 0;
    int last = -1;
    for (char c : Lower(text)) {
        const std::size_t at = std::string_view("xyzw").find(c);
        const std::size_t colour = std::string_view("rgba").find(c);
        const int component = static_cast<int>(at != std::string_view::npos ? at : colour);
        if ((at == std::string_view::npos && colour == std::string_view::npos) || component <= last) {
            return Fail("bad write mask '." + std::string(text) + "'");
        }
        mask |= 1u << component;
        last = component;
    }
    return mask != 0 || Fail("empty write mask");
}

bool Assembler::ParseSource(std::string_view text, Source& source)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '-') {
        source.negate = true;
        text = Trim(text.substr(1));
    }
    if (text.size() > 2 && text[0] == '1' && text[1] == '-') {
        if (version_ == k20 || source.negate) {
            return Fail("complement is not allowed here");
        }
        source.complement = true;
        text = Trim(text.substr(2));
    }
    std::size_t end = 0;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    if (!ParseRegister(text.substr(0, end), source.reg)) {
        return false;
    }
    std::string rest = Lower(text.substr(end));
    while (!rest.empty()) {
        if (rest[0] == '_') {
            const std::size_t next = rest.find_first_of("._", 1);
            const std::string modifier = rest.substr(0, next);
            rest = next == std::string::npos ? std::string() : rest.substr(next);
            if (version_ == k20) {
                return Fail("source modifier " + modifier + " is not allowed in ps_2_0");
            }
            if (modifier == "_bias") {
                source.bias = true;
            } else if (modifier == "_bx2") {
                source.signedScale = true;
            } else if (modifier == "_x2" && version_ == k14) {
                source.doubled = true;
            } else {
                return Fail("unknown source modifier " + modifier);
            }
        } else if (rest[0] == '.') {
            std::size_t next = rest.find('_', 1);
            const std::string swizzle = rest.substr(1, next == std::string::npos ? std::string::npos : next - 1);
            rest = next == std::string::npos ? std::string() : rest.substr(next);
            if (swizzle.empty() || swizzle.size() > 4) {
                return Fail("bad swizzle");
            }
            std::array<int, 4> components{};
            for (std::size_t i = 0; i < 4; ++i) {
                const char c = swizzle[std::min(i, swizzle.size() - 1)];
                std::size_t at = std::string_view("xyzw").find(c);
                if (at == std::string_view::npos) {
                    at = std::string_view("rgba").find(c);
                }
                if (at == std::string_view::npos) {
                    return Fail("bad swizzle '." + swizzle + "'");
                }
                components[i] = static_cast<int>(at);
            }
            source.swizzle = components;
        } else {
            return Fail("unexpected '" + rest + "' after a register");
        }
    }
    return CheckReadable(source.reg);
}

bool Assembler::CheckReadable(const Register& reg)
{
    switch (reg.kind) {
    case 'r':
        return tempWritten_[reg.index] || Fail("r" + std::to_string(reg.index) + " is read before it is written");
    case 't':
        if (version_ & (k11 | k12 | k13)) {
            return textureWritten_[reg.index] ||
                   Fail("t" + std::to_string(reg.index) + " is read before it is loaded");
        }
        if (version_ == k20 && !textureDeclared_[reg.index]) {
            return Fail("t" + std::to_string(reg.index) + " is not declared");
        }
        return true;
    case 'v':
        return version_ != k20 || colorDeclared_[reg.index] ||
               Fail("v" + std::to_string(reg.index) + " is not declared");
    case 'c': return true;
    case 's': return Fail("a sampler is only a texld operand");
    default: return Fail("oC0 cannot be read");
    }
}

std::string Assembler::RegisterName(const Register& reg)
{
    if (reg.kind == 'o') {
        return "oC0";
    }
    return std::string(1, reg.kind) + std::to_string(reg.index);
}

std::string Assembler::SourceExpression(const Source& source) const
{
    std::string value = RegisterName(source.reg);
    if (source.swizzle != std::array<int, 4>{0, 1, 2, 3}) {
        value += '.';
        for (int component : source.swizzle) {
            value += "xyzw"[component];
        }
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
    if (source.complement) {
        value = "(1.0 - " + value + ")";
    }
    if (source.negate) {
        value = "(-" + value + ")";
    }
    return value;
}

void Assembler::FlushWrites()
{
    for (const std::string& write : pendingWrites_) {
        code_ += write;
    }
    pendingWrites_.clear();
}

bool Assembler::Definition(const std::vector<std::string_view>& operands)
{
    Register reg;
    if (operands.size() != 5 || !ParseRegister(Trim(operands[0]), reg) || reg.kind != 'c') {
        return error_.empty() ? Fail("def takes a constant register and four numbers") : false;
    }
    for (int i = 0; i < 4; ++i) {
        const std::string number(Trim(operands[1 + i]));
        char* end = nullptr;
        const float value = number.empty() || number.size() > 32 ? NAN : std::strtof(number.c_str(), &end);
        if (!std::isfinite(value) || end != number.c_str() + number.size()) {
            return Fail("bad number '" + number + "'");
        }
        // Constants of the 1.x versions hold [-1, 1] only.
        defined_[reg.index][i] = version_ & k1x ? std::clamp(value, -1.0f, 1.0f) : value;
    }
    isDefined_[reg.index] = true;
    return true;
}

bool Assembler::Declaration(Op op, const std::vector<std::string_view>& operands)
{
    if (operands.size() != 1) {
        return Fail("dcl takes one register");
    }
    std::string_view text = Trim(operands[0]);
    const std::size_t dot = text.find('.');
    Register reg;
    if (!ParseRegister(text.substr(0, dot), reg)) {
        return false;
    }
    unsigned mask = 0xF;
    if (dot != std::string_view::npos && !ParseMask(text.substr(dot + 1), mask)) {
        return false;
    }
    if (op == Op::Dcl2d) {
        if (reg.kind != 's') {
            return Fail("dcl_2d declares a sampler");
        }
        samplerDeclared_[reg.index] = true;
        return true;
    }
    if (reg.kind == 't') {
        textureDeclared_[reg.index] = true;
    } else if (reg.kind == 'v') {
        colorDeclared_[reg.index] = true;
    } else {
        return Fail("dcl declares t or v registers");
    }
    return true;
}

bool Assembler::Instruction(std::string_view text)
{
    bool coIssue = false;
    if (!text.empty() && text.front() == '+') {
        coIssue = true;
        text = Trim(text.substr(1));
        if (!(version_ & k1x) || !lastWasArithmetic_) {
            return Fail("co-issue needs an arithmetic instruction before it in a 1.x shader");
        }
    }
    std::size_t split = 0;
    while (split < text.size() && !std::isspace(static_cast<unsigned char>(text[split]))) {
        ++split;
    }
    const std::string opcode = Lower(text.substr(0, split));
    std::vector<std::string_view> operands;
    std::string_view rest = Trim(text.substr(split));
    if (!rest.empty()) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || rest[i] == ',') {
                operands.push_back(Trim(rest.substr(start, i - start)));
                start = i + 1;
            }
        }
    }

    // The opcode is a name followed by result modifiers (dcl_2d is a name of its own).
    const OpInfo* info = nullptr;
    std::string modifiers;
    for (const OpInfo& candidate : kOps) {
        const std::string_view name = candidate.name;
        if (opcode == name) {
            info = &candidate;
            modifiers.clear();
            break;
        }
        if (candidate.op != Op::Dcl2d && opcode.size() > name.size() && opcode.compare(0, name.size(), name) == 0 &&
            opcode[name.size()] == '_') {
            info = &candidate;
            modifiers = opcode.substr(name.size());
        }
    }
    if (!info || !(info->versions & version_)) {
        return Fail("unknown instruction '" + opcode + "' for this version");
    }
    if (info->op == Op::Def) {
        return modifiers.empty() ? Definition(operands) : Fail("def takes no modifiers");
    }
    if (info->op == Op::Dcl || info->op == Op::Dcl2d) {
        return modifiers.empty() ? Declaration(info->op, operands) : Fail("dcl takes no modifiers");
    }
    if (info->op == Op::Phase) {
        if (phaseSeen_ || !operands.empty()) {
            return Fail("one phase instruction without operands");
        }
        phaseSeen_ = true;
        return true;
    }
    if (info->op == Op::Nop) {
        return operands.empty() || Fail("nop takes no operands");
    }

    float scale = 1.0f;
    bool saturate = false;
    for (std::size_t at = 0; at < modifiers.size();) {
        const std::size_t next = modifiers.find('_', at + 1);
        const std::string modifier = modifiers.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next == std::string::npos ? modifiers.size() : next;
        const bool any1x = (version_ & k1x) != 0;
        if (modifier == "_sat") {
            saturate = true;
        } else if (modifier == "_pp" && version_ == k20) {
        } else if (any1x && (modifier == "_x2" || modifier == "_x4" || modifier == "_d2")) {
            scale *= modifier == "_x2" ? 2.0f : modifier == "_x4" ? 4.0f : 0.5f;
        } else if (version_ == k14 && (modifier == "_x8" || modifier == "_d4" || modifier == "_d8")) {
            scale *= modifier == "_x8" ? 8.0f : modifier == "_d4" ? 0.25f : 0.125f;
        } else {
            return Fail("unknown modifier " + modifier + " for this version");
        }
    }

    const bool isTexture = info->op == Op::Tex || info->op == Op::Texld;
    const std::size_t expected = 1 + static_cast<std::size_t>(info->sources) +
                                 (info->op == Op::Texld && version_ == k20 ? 1 : 0);
    if (operands.size() != expected) {
        return Fail(opcode + " takes " + std::to_string(expected) + " operands");
    }
    if (coIssue && isTexture) {
        return Fail("texture instructions cannot be co-issued");
    }
    if (isTexture && (version_ & (k11 | k12 | k13)) && arithmeticSeen_) {
        return Fail("texture instructions come before arithmetic ones in this version");
    }

    // Destination.
    const std::string_view destination = operands[0];
    const std::size_t dot = destination.find('.');
    Register target;
    if (!ParseRegister(destination.substr(0, dot), target)) {
        return false;
    }
    unsigned mask = 0xF;
    if (dot != std::string_view::npos && !ParseMask(destination.substr(dot + 1), mask)) {
        return false;
    }
    const bool writableTexture = target.kind == 't' && (version_ & (k11 | k12 | k13));
    if (target.kind != 'r' && target.kind != 'o' && !writableTexture) {
        return Fail("cannot write " + RegisterName(target));
    }
    if (info->op == Op::Tex && target.kind != 't') {
        return Fail("tex loads a t register");
    }
    if (info->op == Op::Texld && target.kind != 'r') {
        return Fail("texld loads an r register");
    }

    // Sources.
    std::vector<Source> sources;
    std::string result;
    int sampler = -1;
    if (info->op == Op::Tex) {
        sampler = target.index;
        result = "texture(psSampler" + std::to_string(sampler) + ", psTexCoord" + std::to_string(target.index) + ".xy)";
    } else if (info->op == Op::Texld) {
        Source coordinate;
        if (!ParseSource(operands[1], coordinate)) {
            return false;
        }
        if (coordinate.reg.kind != 't' && coordinate.reg.kind != 'r') {
            return Fail("texld reads coordinates from a t or r register");
        }
        if (version_ == k14) {
            sampler = target.index;
            if (coordinate.reg.kind == 'r' && !phaseSeen_) {
                return Fail("texld from an r register needs the second phase");
            }
        } else {
            Register samplerRegister;
            if (!ParseRegister(Trim(operands[2]), samplerRegister) || samplerRegister.kind != 's') {
                return error_.empty() ? Fail("texld samples an s register") : false;
            }
            if (!samplerDeclared_[samplerRegister.index]) {
                return Fail("s" + std::to_string(samplerRegister.index) + " is not declared");
            }
            sampler = samplerRegister.index;
        }
        result = "texture(psSampler" + std::to_string(sampler) + ", " + SourceExpression(coordinate) + ".xy)";
    } else {
        for (int i = 0; i < info->sources; ++i) {
            Source source;
            if (!ParseSource(operands[1 + i], source)) {
                return false;
            }
            if (info->scalar && !std::all_of(source.swizzle.begin(), source.swizzle.end(),
                                             [&](int c) { return c == source.swizzle[0]; })) {
                return Fail(opcode + " needs a single-component source");
            }
            sources.push_back(source);
        }
        std::vector<std::string> s;
        for (const Source& source : sources) {
            s.push_back(SourceExpression(source));
        }
        const auto scalar = [&](int i) { return s[i] + ".x"; };
        switch (info->op) {
        case Op::Mov: result = s[0]; break;
        case Op::Add: result = s[0] + " + " + s[1]; break;
        case Op::Sub: result = s[0] + " - " + s[1]; break;
        case Op::Mul: result = s[0] + " * " + s[1]; break;
        case Op::Mad: result = s[0] + " * " + s[1] + " + " + s[2]; break;
        case Op::Lrp: result = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")"; break;
        case Op::Dp3: result = "vec4(dot(" + s[0] + ".xyz, " + s[1] + ".xyz))"; break;
        case Op::Dp4: result = "vec4(dot(" + s[0] + ", " + s[1] + "))"; break;
        case Op::Min: result = "min(" + s[0] + ", " + s[1] + ")"; break;
        case Op::Max: result = "max(" + s[0] + ", " + s[1] + ")"; break;
        case Op::Cmp: result = "mix(" + s[2] + ", " + s[1] + ", greaterThanEqual(" + s[0] + ", vec4(0.0)))"; break;
        case Op::Cnd:
            // Before 1.4 the condition is one value (r0.a); from 1.4 on it is per component.
            result = version_ == k14 ? "mix(" + s[2] + ", " + s[1] + ", greaterThan(" + s[0] + ", vec4(0.5)))"
                                     : "(" + s[0] + ".w > 0.5 ? " + s[1] + " : " + s[2] + ")";
            break;
        case Op::Rcp: result = "vec4(1.0 / " + scalar(0) + ")"; break;
        case Op::Rsq: result = "vec4(inversesqrt(abs(" + scalar(0) + ")))"; break;
        case Op::Exp: result = "vec4(exp2(" + scalar(0) + "))"; break;
        case Op::Log: result = "vec4(log2(abs(" + scalar(0) + ")))"; break;
        case Op::Pow: result = "vec4(pow(abs(" + scalar(0) + "), " + scalar(1) + "))"; break;
        case Op::Abs: result = "abs(" + s[0] + ")"; break;
        case Op::Frc: result = "fract(" + s[0] + ")"; break;
        case Op::Nrm: result = "(" + s[0] + " * inversesqrt(dot(" + s[0] + ".xyz, " + s[0] + ".xyz)))"; break;
        default: return Fail("unhandled instruction");
        }
    }

    // Counting against the version's slots; a co-issued pair takes one slot.
    if (isTexture) {
        if (++textureCount_ > limits_.texture) {
            return Fail("too many texture instructions for this version");
        }
    } else {
        arithmeticSeen_ = true;
        if (!coIssue && ++arithmeticCount_ > limits_.arithmetic) {
            return Fail("too many arithmetic instructions for this version");
        }
    }
    if (sampler >= 0) {
        if (sampler >= kMaxSamplers) {
            return Fail("sampler out of range");
        }
        samplerUsed_[sampler] = true;
    }

    if (scale != 1.0f) {
        result = "(" + result + ") * " + Float(scale);
    }
    if (saturate) {
        result = "clamp(" + result + ", 0.0, 1.0)";
    } else if (limits_.range > 0.0f) {
        result = "clamp(" + result + ", " + Float(-limits_.range) + ", " + Float(limits_.range) + ")";
    }
    // Co-issued instructions read their sources before either writes.
    if (!coIssue) {
        FlushWrites();
    }
    const std::string value = "i" + std::to_string(results_++);
    code_ += "    vec4 " + value + " = " + result + ";\n";
    std::string write = "    " + RegisterName(target);
    std::string components;
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            components += "xyzw"[i];
        }
    }
    if (mask != 0xF) {
        write += "." + components + " = " + value + "." + components + ";\n";
    } else {
        write += " = " + value + ";\n";
    }
    pendingWrites_.push_back(write);
    lastWasArithmetic_ = !isTexture && !coIssue;

    switch (target.kind) {
    case 'r': tempWritten_[target.index] = true; break;
    case 't': textureWritten_[target.index] = true; break;
    default: outputWritten_ = true; break;
    }
    return true;
}

bool Assembler::Run(std::string_view source, AssembledPixelShader& out, std::string& error)
{
    if (source.size() > kMaxSourceBytes) {
        error = "source too long";
        return false;
    }
    const std::string text = StripComments(source);
    std::size_t start = 0;
    line_ = 0;
    bool ok = true;
    while (ok && start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++line_;
        const std::string_view statement = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (statement.empty()) {
            continue;
        }
        if (version_ == 0) {
            ok = ParseVersion(statement);
        } else {
            ok = Instruction(statement);
        }
    }
    if (ok && version_ == 0) {
        ok = Fail("no shader version");
    }
    if (ok) {
        FlushWrites();
        if (version_ == k20 && !outputWritten_) {
            ok = Fail("oC0 is never written");
        } else if (version_ != k20 && !tempWritten_[0]) {
            ok = Fail("r0 is never written");
        }
    }
    if (!ok) {
        error = error_;
        return false;
    }

    std::string body;
    for (int i = 0; i < 2; ++i) {
        body += "in vec4 psColor" + std::to_string(i) + ";\n";
    }
    for (int i = 0; i < kMaxTexCoords; ++i) {
        body += "in vec4 psTexCoord" + std::to_string(i) + ";\n";
    }
    for (int i = 0; i < kMaxSamplers; ++i) {
        if (samplerUsed_[i]) {
            body += "uniform sampler2D psSampler" + std::to_string(i) + ";\n";
        }
    }
    body += "uniform vec4 psConstant[" + std::to_string(kMaxConstants) + "];\nout vec4 outColor;\n\nvoid main()\n{\n";
    for (int i = 0; i < limits_.temps; ++i) {
        body += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    }
    for (int i = 0; i < limits_.textures; ++i) {
        // Before 1.4 t registers hold what tex loads; later they are the coordinates.
        body += "    vec4 t" + std::to_string(i) + " = " +
                ((version_ & (k11 | k12 | k13)) ? std::string("vec4(0.0)") : "psTexCoord" + std::to_string(i)) +
                ";\n";
    }
    for (int i = 0; i < 2; ++i) {
        body += "    vec4 v" + std::to_string(i) + " = clamp(psColor" + std::to_string(i) + ", 0.0, 1.0);\n";
    }
    for (int i = 0; i < limits_.constants; ++i) {
        const std::array<float, 4>& d = defined_[i];
        body += "    vec4 c" + std::to_string(i) + " = " +
                (isDefined_[i] ? "vec4(" + Float(d[0]) + ", " + Float(d[1]) + ", " + Float(d[2]) + ", " +
                                     Float(d[3]) + ")"
                               : "psConstant[" + std::to_string(i) + "]") +
                ";\n";
    }
    if (version_ == k20) {
        body += "    vec4 oC0 = vec4(0.0);\n";
    }
    body += code_;
    body += version_ == k20 ? "    outColor = oC0;\n}\n" : "    outColor = r0;\n}\n";
    out.major = major_;
    out.minor = minor_;
    out.fragmentBody = std::move(body);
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
