#pragma once

// Checks pixel-shader statements against their version's rules and translates them to GLSL
// through PixelShaderGlsl. Its parts: PixelShaderTranslator.cpp (registers, arithmetic, the
// statement loop), PixelShaderTranslatorFlow.cpp (flow control and subroutines) and
// PixelShaderTranslatorTextures.cpp (texture instructions of each version).
//
// Threads: one translator per thread.

#include <array>
#include <bitset>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/d3d9/PixelShaderAssembler.h"
#include "host/d3d9/PixelShaderGlsl.h"
#include "host/d3d9/PixelShaderSubroutines.h"
#include "host/d3d9/PixelShaderSyntax.h"
#include "host/d3d9/PixelShaderVersions.h"

namespace Host {

namespace PixelShaderTranslation {

using PixelShaderSyntax::File;
using PixelShaderSyntax::Operand;
using PixelShaderVersions::Instruction;
using PixelShaderVersions::Op;
using PixelShaderVersions::Version;
using PixelShaderVersions::k10To13;
using PixelShaderVersions::k14;
using PixelShaderVersions::k1x;
using PixelShaderVersions::k20;
using PixelShaderVersions::k2Up;
using PixelShaderVersions::k2x;
using PixelShaderVersions::k30;
using PixelShaderVersions::kFlowVersions;
using PixelShaderVersions::kNoResult;
using PixelShaderVersions::kScalar;
using PixelShaderVersions::kTextureOp;

constexpr int kMaxLabels = 2048;

// The components of a write mask as GLSL names ("xz").
std::string Components(unsigned mask);
// The GLSL form of a comparison suffix (gt, lt, ge, le, eq, ne): an operator, or with vector
// the function that compares per component; null for anything else.
const char* Comparison(const std::string& suffix, bool vector);
// True when every component of the swizzle is the same.
bool Replicated(const Operand& operand);

// A flow-control block open at the current point.
enum class Block { If, Else, Rep, Loop };

struct Call {
    int from;  // -1 for the main function
    int to;
    int line;
};

}  // namespace PixelShaderTranslation

class PixelShaderTranslator {
    using Block = PixelShaderTranslation::Block;
    using Call = PixelShaderTranslation::Call;
    using File = PixelShaderSyntax::File;
    using Instruction = PixelShaderVersions::Instruction;
    using Operand = PixelShaderSyntax::Operand;
    using Version = PixelShaderVersions::Version;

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
    void WriteAll(const PixelShaderSubroutines::Components& components);
    bool CheckRead(const Operand& source, unsigned places);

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
    std::array<unsigned, 32> temps_{};  // per r register, the components written so far
    std::bitset<8> textures_;
    std::bitset<10> inputs_;
    std::bitset<16> samplers_;
    bool positionDeclared_ = false;
    bool faceDeclared_ = false;
    bool colorWritten_ = false;
    std::string depth_;
    PixelShaderSubroutines::Plan subroutines_;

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

}  // namespace Host
