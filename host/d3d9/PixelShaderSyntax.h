#pragma once

// The words of pixel-shader assembly: statements split into their parts and operands read into
// registers with their masks, swizzles and modifiers. Knows nothing of versions.
//
// Threads: pure functions, any thread.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Host::PixelShaderSyntax {

// One line of source with comments removed: an optional '+' (co-issue), an optional predicate
// "(p0.x)" or "(!p0)", the opcode (lower case, split at '_' into the name and its suffixes) and
// the operands as written.
struct Statement {
    int line = 0;
    bool coIssue = false;
    std::string predicate;  // the text inside the parentheses, empty when none
    std::string name;
    std::vector<std::string> suffixes;
    std::vector<std::string> operands;
};

// Register files. Special registers have an index of 0.
enum class File { Temp, Texture, Input, Constant, Sampler, IntConstant, BoolConstant, Predicate, Loop, Color,
                  Depth, Position, Face, Label };

struct Operand {
    File file = File::Temp;
    int index = 0;
    bool relative = false;  // [aL] added to index
    unsigned mask = 0xF;    // destination write mask
    bool masked = false;
    std::array<int, 4> swizzle{0, 1, 2, 3};
    int swizzleLength = 0;  // components written after the dot, 0 for none or .xyzw
    bool negate = false;
    bool logicalNot = false;  // !p0
    bool complement = false;  // 1-
    bool bias = false;        // _bias
    bool signedScale = false; // _bx2
    bool doubled = false;     // _x2
    bool absolute = false;    // _abs
    int divide = -1;          // _dz / _db: 2, _dw / _da: 3
    std::string text;         // as written, for messages
};

// The statements of a source after the preprocessor (ShaderPreprocessor.h), numbered as its
// lines are. False with a message when the preprocessor refuses the source.
bool SplitSource(std::string_view source, std::vector<Statement>& out, std::string& error);

// The register name of a file and index as written in source ("r3", "oC0", "vPos").
std::string RegisterName(File file, int index);

// Reads a destination (register and write mask) or a source (modifiers, register, swizzle). The
// message says what is wrong when false.
bool ParseDestination(std::string_view text, Operand& out, std::string& error);
bool ParseSource(std::string_view text, Operand& out, std::string& error);

// A number of a def line; false for anything that is not a finite number.
bool ParseFloat(std::string_view text, float& out);
bool ParseInt(std::string_view text, int& out);

}  // namespace Host::PixelShaderSyntax
