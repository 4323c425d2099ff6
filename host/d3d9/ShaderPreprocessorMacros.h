#pragma once

// The macros of the shader preprocessor and their expansion, as C expands them: object-like and
// function-like macros (variadic ones with __VA_ARGS__ too), # and ##, arguments expanded before
// they are put in, and a macro never expanded again inside its own expansion (each token carries
// the macros it came out of). An invocation's arguments end on its own line.
//
// __LINE__ is the number of the line being expanded; it cannot be defined.
//
// The work a source can cause is bounded: tokens made and steps taken over the whole source (a
// #define's tokens count as steps too), and macro invocations nested inside arguments, which are
// counted as the arguments are collected (whether or not an argument is expanded); past them the
// expansion fails.
//
// Threads: one table and one expander per thread.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/d3d9/ShaderPreprocessorTokens.h"

namespace Host::ShaderPreprocessor {

inline constexpr std::string_view kLineName = "__LINE__";

struct Macro {
    std::string name;
    bool function = false;
    bool variadic = false;  // the last parameter is __VA_ARGS__
    std::vector<std::string> parameters;
    std::unordered_map<std::string_view, int> parameterIndex;  // keys point into text
    std::string text;           // the body's text, which its tokens point into
    std::vector<Token> body;
};

class MacroTable {
public:
    // Defines (or defines again) the macro of a #define's text after the word define; false
    // with the reason when the text is no definition. steps is the work it took.
    bool Define(std::string_view text, std::string& error, long long& steps);
    void Undefine(std::string_view name) { macros_.erase(std::string(name)); }
    const Macro* Find(std::string_view name) const;
    // A macro of that name is defined, or the name is __LINE__.
    bool Known(std::string_view name) const { return name == kLineName || Find(name) != nullptr; }

private:
    std::map<std::string, std::unique_ptr<Macro>, std::less<>> macros_;
};

class Expander {
public:
    explicit Expander(const MacroTable& macros) : macros_(macros) {}

    // Expands one line. In a condition, "defined NAME" and "defined ( NAME )" become 1 or 0.
    bool Expand(const std::vector<Token>& line, bool condition, std::vector<Token>& out, std::string& error);
    // Frees what expanding the last line made; its tokens are not used afterwards.
    void EndLine();
    // The number __LINE__ gives from now on.
    void SetLine(long long line) { line_ = line; }
    // Counts work done outside an expansion against the step bound.
    bool Charge(long long steps, std::string& error);

private:
    bool Run(const std::vector<Token>& input, std::vector<Token>& out, int depth);
    bool Arguments(const Macro& macro, std::vector<Token>& stack, std::vector<std::vector<Token>>& arguments,
                   Token& close, int depth);
    bool Invocation(const Token& name);
    bool Substitute(const Macro& macro, const std::vector<std::vector<Token>>& arguments, const HideNode* hide,
                    int depth, std::vector<Token>& out);
    bool Paste(Token& left, const Token& right);
    bool Stringize(const std::vector<Token>& argument, bool space, std::vector<Token>& out);
    bool Defined(std::vector<Token>& stack, const Token& word, std::vector<Token>& out);

    bool Hidden(const HideNode* hide, const Macro* macro);
    const HideNode* Add(const HideNode* hide, const Macro* macro);
    const HideNode* Intersect(const HideNode* a, const HideNode* b);
    const HideNode* Union(const HideNode* tokenHide, const HideNode* hide);
    bool Spend(long long steps);
    bool Make(long long tokens);
    bool Fail(const std::string& message);

    const MacroTable& macros_;
    bool condition_ = false;
    std::string error_;
    std::deque<std::string> texts_;  // pasted and quoted tokens of the line
    std::deque<HideNode> hides_;
    long long steps_ = 0;
    long long made_ = 0;
    long long line_ = 0;
};

}  // namespace Host::ShaderPreprocessor
