#pragma once

// What each pixel-shader version offers: its register files and limits, and the instructions it
// knows with their operand counts.
//
// Threads: constant tables, any thread.

#include <string_view>

namespace Host::PixelShaderVersions {

enum VersionBit : unsigned { k11 = 1, k12 = 2, k13 = 4, k14 = 8, k20 = 16, k2x = 32, k30 = 64 };
constexpr unsigned k1x = k11 | k12 | k13 | k14;
constexpr unsigned k10To13 = k11 | k12 | k13;
constexpr unsigned k2Up = k20 | k2x | k30;
constexpr unsigned kFlowVersions = k2x | k30;
constexpr unsigned kAll = k1x | k2Up;

struct Version {
    unsigned bit;
    unsigned major;
    unsigned minor;
    int temps;
    int textures;   // t registers
    int inputs;     // v registers
    int constants;  // c registers
    int samplers;
    int integers;   // i registers
    int booleans;   // b registers
    int colors;     // oC registers
    int arithmetic; // slots for arithmetic instructions (per phase in 1.4)
    int texture;    // slots for texture instructions (per phase in 1.4)
    int slots;      // all instructions together
    float range;    // values are clamped to [-range, range]; 0: no clamp
    int ifDepth;    // nesting limits of if, of rep and loop, and of call
    int loopDepth;
    int callDepth;
};

// The version a version line names ("ps_2_x", "ps.1.1"); null for anything else.
const Version* FindVersion(std::string_view text);

enum class Op {
    Mov, Add, Sub, Mul, Mad, Lrp, Dp3, Dp4, Dp2add, Min, Max, Cmp, Cnd, Rcp, Rsq, Exp, Expp, Log, Logp, Pow, Abs,
    Frc, Nrm, Crs, Sincos, M3x2, M3x3, M3x4, M4x3, M4x4, Bem, Dsx, Dsy, Setp, Nop,
    // texture instructions
    Tex, Texcoord, Texkill, Texbem, Texbeml, Texreg2ar, Texreg2gb, Texreg2rgb, Texm3x2pad, Texm3x2tex,
    Texm3x2depth, Texm3x3pad, Texm3x3tex, Texm3x3spec, Texm3x3vspec, Texm3x3, Texdp3, Texdp3tex, Texcrd, Texdepth,
    Texld, Texldp, Texldb, Texldl, Texldd,
    // declarations and flow
    Def, Defi, Defb, Dcl, Phase, If, Else, Endif, Rep, Endrep, Loop, Endloop, Break, Breakp, Call, Callnz, Label,
    Ret,
};

enum OpFlag : unsigned {
    kScalar = 1,    // the first source takes one component (a replicate swizzle)
    kTextureOp = 2, // counts against the texture slots
    kNoResult = 4,  // writes no register
};

struct Instruction {
    const char* name;
    Op op;
    int operands;  // including the destination; -1 when it varies
    unsigned versions;
    unsigned flags;
};

// The instruction of a name (without suffixes); null when unknown.
const Instruction* FindInstruction(std::string_view name);

}  // namespace Host::PixelShaderVersions
