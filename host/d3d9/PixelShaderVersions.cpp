/*
 * Holds two constant tables and answers lookups into them by name. The first lists the shader
 * versions with their register counts and limits. The second lists the instructions with their
 * operand counts, allowed versions and flags. An instruction's versions field is a mask of
 * VersionBit values, so a caller tests it against the bit of the Version it found. Both lookups
 * scan their table in order and return pointers into it.
 */
#include "host/d3d9/PixelShaderVersions.h"

#include <cctype>
#include <string>

namespace Host::PixelShaderVersions {

namespace {

// ps_2_sw differs from ps_2_x only in its instruction slots (8192 instead of 512 for arithmetic,
// texture and all), and ps_3_sw repeats ps_3_0 exactly.
struct NamedVersion {
    const char* name;
    Version version;
};

// The software versions take what their hardware versions take.
const NamedVersion kVersions[] = {
    {"ps_1_1", {k11, 1, 1, 2, 4, 2, 8, 0, 0, 0, 0, 8, 4, 12, 1.0f, 0, 0, 0}},
    {"ps_1_2", {k12, 1, 2, 2, 4, 2, 8, 0, 0, 0, 0, 8, 4, 12, 1.0f, 0, 0, 0}},
    {"ps_1_3", {k13, 1, 3, 2, 4, 2, 8, 0, 0, 0, 0, 8, 4, 12, 1.0f, 0, 0, 0}},
    {"ps_1_4", {k14, 1, 4, 6, 6, 2, 8, 0, 0, 0, 0, 8, 6, 28, 8.0f, 0, 0, 0}},
    {"ps_2_0", {k20, 2, 0, 12, 8, 2, 32, 16, 0, 0, 4, 64, 32, 96, 0.0f, 0, 0, 0}},
    {"ps_2_x", {k2x, 2, 1, 32, 8, 2, 32, 16, 16, 16, 4, 512, 512, 512, 0.0f, 24, 4, 4}},
    {"ps_2_sw", {k2x, 2, 1, 32, 8, 2, 32, 16, 16, 16, 4, 8192, 8192, 8192, 0.0f, 24, 4, 4}},
    {"ps_3_0", {k30, 3, 0, 32, 0, 10, 224, 16, 16, 16, 4, 32768, 32768, 32768, 0.0f, 24, 4, 4}},
    {"ps_3_sw", {k30, 3, 0, 32, 0, 10, 224, 16, 16, 16, 4, 32768, 32768, 32768, 0.0f, 24, 4, 4}},
};

// Every version except 1.1, so dp4 and cmp are accepted from ps_1_2 up to ps_3_0.
constexpr unsigned k12Up = kAll & ~k11;

// Operand counts include the destination: mad has 4 (a destination and three sources) and nop has
// 0. Entries with -1 (sincos, texld, if, break) carry no fixed count. kTextureOp marks every
// tex-prefixed entry, and kNoResult marks nop, texkill, the declarations and flow control.
const Instruction kInstructions[] = {
    {"mov", Op::Mov, 2, kAll, 0},
    {"add", Op::Add, 3, kAll, 0},
    {"sub", Op::Sub, 3, kAll, 0},
    {"mul", Op::Mul, 3, kAll, 0},
    {"mad", Op::Mad, 4, kAll, 0},
    {"lrp", Op::Lrp, 4, kAll, 0},
    {"dp3", Op::Dp3, 3, kAll, 0},
    {"dp4", Op::Dp4, 3, k12Up, 0},
    {"dp2add", Op::Dp2add, 4, k2Up, 0},
    {"min", Op::Min, 3, k2Up, 0},
    {"max", Op::Max, 3, k2Up, 0},
    {"cmp", Op::Cmp, 4, k12Up, 0},
    {"cnd", Op::Cnd, 4, k1x, 0},
    {"rcp", Op::Rcp, 2, k2Up, kScalar},
    {"rsq", Op::Rsq, 2, k2Up, kScalar},
    {"exp", Op::Exp, 2, k2Up, kScalar},
    {"expp", Op::Expp, 2, k2Up, kScalar},
    {"log", Op::Log, 2, k2Up, kScalar},
    {"logp", Op::Logp, 2, k2Up, kScalar},
    {"pow", Op::Pow, 3, k2Up, kScalar},
    {"abs", Op::Abs, 2, k2Up, 0},
    {"frc", Op::Frc, 2, k2Up, 0},
    {"nrm", Op::Nrm, 2, k2Up, 0},
    {"crs", Op::Crs, 3, k2Up, 0},
    {"sincos", Op::Sincos, -1, k2Up, kScalar},
    {"m3x2", Op::M3x2, 3, k2Up, 0},
    {"m3x3", Op::M3x3, 3, k2Up, 0},
    {"m3x4", Op::M3x4, 3, k2Up, 0},
    {"m4x3", Op::M4x3, 3, k2Up, 0},
    {"m4x4", Op::M4x4, 3, k2Up, 0},
    {"bem", Op::Bem, 3, k14, 0},
    {"dsx", Op::Dsx, 2, kFlowVersions, 0},
    {"dsy", Op::Dsy, 2, kFlowVersions, 0},
    {"setp", Op::Setp, 3, kFlowVersions, 0},
    {"nop", Op::Nop, 0, kAll, kNoResult},
    {"tex", Op::Tex, 1, k10To13, kTextureOp},
    {"texcoord", Op::Texcoord, 1, k10To13, kTextureOp},
    {"texkill", Op::Texkill, 1, kAll, kTextureOp | kNoResult},
    {"texbem", Op::Texbem, 2, k10To13, kTextureOp},
    {"texbeml", Op::Texbeml, 2, k10To13, kTextureOp},
    {"texreg2ar", Op::Texreg2ar, 2, k10To13, kTextureOp},
    {"texreg2gb", Op::Texreg2gb, 2, k10To13, kTextureOp},
    {"texreg2rgb", Op::Texreg2rgb, 2, k12 | k13, kTextureOp},
    {"texm3x2pad", Op::Texm3x2pad, 2, k10To13, kTextureOp},
    {"texm3x2tex", Op::Texm3x2tex, 2, k10To13, kTextureOp},
    {"texm3x2depth", Op::Texm3x2depth, 2, k13, kTextureOp},
    {"texm3x3pad", Op::Texm3x3pad, 2, k10To13, kTextureOp},
    {"texm3x3tex", Op::Texm3x3tex, 2, k10To13, kTextureOp},
    {"texm3x3spec", Op::Texm3x3spec, 3, k10To13, kTextureOp},
    {"texm3x3vspec", Op::Texm3x3vspec, 2, k10To13, kTextureOp},
    {"texm3x3", Op::Texm3x3, 2, k12 | k13, kTextureOp},
    {"texdp3", Op::Texdp3, 2, k12 | k13, kTextureOp},
    {"texdp3tex", Op::Texdp3tex, 2, k12 | k13, kTextureOp},
    {"texcrd", Op::Texcrd, 2, k14, kTextureOp},
    {"texdepth", Op::Texdepth, 1, k14, kTextureOp},
    {"texld", Op::Texld, -1, k14 | k2Up, kTextureOp},
    {"texldp", Op::Texldp, 3, k2Up, kTextureOp},
    {"texldb", Op::Texldb, 3, k2Up, kTextureOp},
    {"texldl", Op::Texldl, 3, k30, kTextureOp},
    {"texldd", Op::Texldd, 5, kFlowVersions, kTextureOp},
    {"def", Op::Def, 5, kAll, kNoResult},
    {"defi", Op::Defi, 5, kFlowVersions, kNoResult},
    {"defb", Op::Defb, 2, kFlowVersions, kNoResult},
    {"dcl", Op::Dcl, 1, k2Up, kNoResult},
    {"phase", Op::Phase, 0, k14, kNoResult},
    {"if", Op::If, -1, kFlowVersions, kNoResult},
    {"else", Op::Else, 0, kFlowVersions, kNoResult},
    {"endif", Op::Endif, 0, kFlowVersions, kNoResult},
    {"rep", Op::Rep, 1, kFlowVersions, kNoResult},
    {"endrep", Op::Endrep, 0, kFlowVersions, kNoResult},
    {"loop", Op::Loop, 2, k30, kNoResult},
    {"endloop", Op::Endloop, 0, k30, kNoResult},
    {"break", Op::Break, -1, kFlowVersions, kNoResult},
    {"breakp", Op::Breakp, 1, kFlowVersions, kNoResult},
    {"call", Op::Call, 1, kFlowVersions, kNoResult},
    {"callnz", Op::Callnz, 2, kFlowVersions, kNoResult},
    {"label", Op::Label, 1, kFlowVersions, kNoResult},
    {"ret", Op::Ret, 0, kFlowVersions, kNoResult},
};

}  // namespace

const Version* FindVersion(std::string_view text)
{
    // Each character is lower-cased and each '.' becomes '_', so "PS.2.X" matches the same entry
    // as "ps_2_x". Other characters, spaces included, are kept, so " ps_2_0" finds nothing.
    std::string name;
    for (char c : text) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        name += lower == '.' ? '_' : lower;
    }
    // Only a whole-string match counts: empty text or "ps_2_0x" gives null.
    for (const NamedVersion& entry : kVersions) {
        if (name == entry.name) {
            return &entry.version;
        }
    }
    return nullptr;
}

const Instruction* FindInstruction(std::string_view name)
{
    // Unlike FindVersion, the name is compared exactly as given, without lower-casing, so "MOV" or
    // "mov_sat" gives null.
    for (const Instruction& entry : kInstructions) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace Host::PixelShaderVersions
