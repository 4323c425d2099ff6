/*
 * Turns flow-control statements (if, else, endif, rep, loop, break, breakp, call, callnz, label,
 * ret) into GLSL text. A stack of open blocks in blocks_ is used to check that blocks pair up and
 * to enforce the nesting limits from version_. Each rep or loop pushes a saved-aL name onto
 * loopSaves_, and the matching end pops it, so the two stacks stay in step. Calls are recorded in
 * calls_ and labels in labels_. CheckCalls runs after all statements and rejects calls to
 * undefined labels, recursion, and call chains deeper than callDepth. A label ends main and opens
 * a GLSL function, and ret closes it.
 */
#include "host/d3d9/PixelShaderTranslator.h"

#include <algorithm>
#include <functional>
#include <map>

namespace Host {

using namespace PixelShaderTranslation;

bool PixelShaderTranslator::Flow(const Instruction& info, const PixelShaderSyntax::Statement& statement)
{
    const auto& operands = statement.operands;
    // These counts cover only the blocks already open, so the limit checks below include the block
    // being opened. For example, with loopDepth 4 and four loops open, a fifth loop is refused.
    const auto loops = std::count(blocks_.begin(), blocks_.end(), Block::Rep) +
                       std::count(blocks_.begin(), blocks_.end(), Block::Loop);
    const auto ifs = std::count(blocks_.begin(), blocks_.end(), Block::If) +
                     std::count(blocks_.begin(), blocks_.end(), Block::Else);
    // Builds the test for a comparison suffix such as if_gt. The statement must have exactly one
    // known suffix and two operands, and each source must be replicated, so only its .x is
    // compared.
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
        if (!CheckRead(a, 0x1) || !CheckRead(b, 0x1)) {
            return false;
        }
        test = "(" + glsl_->Read(a) + ").x" + Comparison(statement.suffixes[0], false) + "(" + glsl_->Read(b) + ").x";
        return true;
    };
    // A boolean constant bN becomes b[N]; any other operand must parse as a replicated predicate.
    // Fail is called only when error_ is still empty, so a message already set by CheckRegister is
    // kept.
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
        // The operand is reset because Predicate parses the text again into it.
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
    // Only if and break take a suffix, which is their comparison; every other flow instruction
    // fails on any suffix.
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
        // Turning the top block into Else makes a second else fail, because else needs an If on
        // top.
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
            // The first operand of loop must be aL with no swizzle. For both rep and loop, the
            // count register comes from the last operand.
            if (!PixelShaderSyntax::ParseSource(operands[0], counter, message) || counter.file != File::Loop ||
                counter.swizzleLength) {
                return Fail("loop counts with aL");
            }
        }
        if (!integer(operands.back(), index)) {
            return false;
        }
        // The code reads i[N].x as the pass count, clamped to 0..255; .y as aL's start; and .z as
        // its step. For example, i[0] = (3, 10, 2) gives three passes with aL at 10, 12 and 14.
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
        // A save name is pushed for rep too, so loopSaves_ stays aligned with blocks_; endrep pops
        // it unused.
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
        // For a loop, the first Close ends the for, then aL is restored, and the second Close ends
        // the enclosing brace that holds the saved copy.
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
            // The condition lambda returns b[...] only for boolean constants, so the prefix check
            // rejects them for breakp.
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
        // The caller is recorded as currentLabel_ (-1 in main), together with the line, so
        // CheckCalls can report errors there.
        calls_.push_back({currentLabel_, index, line_});
        // The components the subroutine writes are marked in temps_ at the call site.
        WriteAll(subroutines_.writes[index]);
        glsl_->Flush();
        glsl_->Line((test.empty() ? "" : "if (" + test + ") ") + PixelShaderGlsl::FunctionName(index) + "();");
        return true;
    }
    case Op::Label: {
        int index = 0;
        if (!label(operands[0], index)) {
            return false;
        }
        // currentLabel_ >= 0 means a subroutine is still open, with no ret yet.
        if (!blocks_.empty() || currentLabel_ >= 0) {
            return Fail("a label starts outside blocks and subroutines");
        }
        if (!labels_.insert(index).second) {
            return Fail("label l" + std::to_string(index) + " is defined twice");
        }
        // After the first label, main is over, so a later ret outside a subroutine fails.
        mainEnded_ = true;
        currentLabel_ = index;
        // Each subroutine starts with only the components listed in entry[index] marked as
        // written.
        temps_ = {};
        WriteAll(subroutines_.entry[index]);
        glsl_->BeginFunction(index);
        return true;
    }
    case Op::Ret:
        if (!blocks_.empty()) {
            return Fail("ret inside a block");
        }
        // Inside a subroutine, ret closes the function. In main, the first ret ends main; any
        // further ret fails.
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

// Components are a flat list with four per register. Index i sets bit i%4 of temps_[i/4]; for
// example, i = 9 sets bit 1 (y) of temps_[2].
void PixelShaderTranslator::WriteAll(const PixelShaderSubroutines::Components& components)
{
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (components[i]) {
            temps_[i / 4] |= 1u << (i % 4);
        }
    }
}

// The first pass fails on any call to an undefined label, reporting the call's line. The second
// pass walks the call graph depth-first from main to measure chain depth.
bool PixelShaderTranslator::CheckCalls()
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
    // -1 marks a label on the current walk path, so reaching it again is recursion. Any other
    // value is the longest call chain below that label.
    std::map<int, int> depth;  // -1 while being walked
    bool ok = true;
    std::function<int(int)> walk = [&](int from) -> int {
        int deepest = 0;
        for (const Call* next : callsFrom[from]) {
            const Call& call = *next;
            // Once a failure is set, the remaining calls are skipped and the first error is kept.
            if (!ok) {
                break;
            }
            const auto found = depth.find(call.to);
            if (found != depth.end() && found->second < 0) {
                line_ = call.line;
                ok = Fail("recursive call of l" + std::to_string(call.to));
                return 0;
            }
            // An unvisited target is marked -1, walked, then given its result. For example, if
            // main calls l1 and l1 calls l2, walk gives l2 0 and l1 1, so main's chain is 2; this
            // fails when callDepth is 1.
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
    // Main is walked first, then every label not reached from it, so unreachable subroutines are
    // still checked for recursion and depth.
    walk(-1);
    for (int label : labels_) {
        if (ok && !depth.count(label)) {
            depth[label] = -1;
            depth[label] = walk(label);
        }
    }
    return ok;
}

}  // namespace Host
