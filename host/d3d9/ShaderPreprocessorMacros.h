#pragma once

// The macros of the shader preprocessor and their expansion, as C expands them: object-like and
// function-like macros (variadic ones with __VA_ARGS__ too), # and ##, arguments expanded before
// they are put in, and a macro never expanded again inside its own expansion (each token carries
// the macros it came out of). An invocation's arguments end on its own line.
//
// The work a source can cause is bounded: tokens made, steps taken and nesting depth, counted
// over the whole source; past them the expansion fails.
//
// Threads: one table and one expander per thread.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/d3d9/ShaderPreprocessorTokens.h"

namespace Host::ShaderPreprocessor {

struct Macro {
    std::string name;
    bool function = false;
    bool variadic = false;  // the last parameter is __VA_ARGS__
    std::vector<std::string> parameters;
    std::string text;           // the body's text, which its tokens point into
    std::vector<Token> body;
};

class MacroTable {
public:
    // Defines (or defines again) the macro of a #define's text after the word define; false
    // with the reason when the text is no definition.
    bool Define(std::string_view text, std::string& error);
    void Undefine(std::string_view name) { macros_.erase(std::string(name)); }
    const Macro* Find(std::string_view name) const;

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

private:
    bool Run(const std::vector<Token>& input, std::vector<Token>& out, int depth);
    bool Arguments(const Macro& macro, std::vector<Token>& stack, std::vector<std::vector<Token>>& arguments,
                   Token& close);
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
};

}  // namespace Host::ShaderPreprocessor
