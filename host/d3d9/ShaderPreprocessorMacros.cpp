/*
 * Stores #define macros and expands token lines with them. MacroTable::Define lexes a definition
 * into a Macro with its parameters, a parameter index map and a body. Expander::Run reads a line
 * off a stack, replaces each expandable name with the result of Substitute, and pushes that result
 * back to be read again. Each token carries a hide set, a linked list of HideNode naming the
 * macros it must not expand again, which blocks endless recursion. Hide nodes and the spellings of
 * tokens made by __LINE__, ## and # are kept in hides_ and texts_ until EndLine, while steps_ and
 * made_ bound the work over the whole source.
 */
#include "host/d3d9/ShaderPreprocessorMacros.h"

#include <algorithm>
#include <optional>

namespace Host::ShaderPreprocessor {

namespace {

// Bounds over one whole source: a megabyte of source expands to a few million tokens at most
// before the assembler's own limits refuse it, and nesting deeper than this is no shader's.
constexpr long long kMostTokensMade = 2'000'000;
// Make charges each token it makes against both kMostTokensMade and kMostSteps.
constexpr long long kMostSteps = 16'000'000;
constexpr int kMostNesting = 64;
// A token pasted or quoted together is no longer than a whole source may be.
constexpr std::size_t kMostTokenBytes = std::size_t{1} << 20;

constexpr std::string_view kVariadic = "__VA_ARGS__";

int ParameterIndex(const Macro& macro, const Token& token)
{
    // Returns -1 for object-like macros and for non-identifiers, so those never stand for an
    // argument.
    if (!macro.function || token.kind != TokenKind::Identifier) {
        return -1;
    }
    const auto found = macro.parameterIndex.find(token.text);
    return found == macro.parameterIndex.end() ? -1 : found->second;
}

}  // namespace

bool MacroTable::Define(std::string_view text, std::string& error, long long& steps)
{
    auto macro = std::make_unique<Macro>();
    // The text is stored in the Macro and lexed from there, so the body tokens are tied to the
    // Macro rather than to the caller's line.
    macro->text = std::string(text);
    std::vector<Token> tokens;
    Lex(macro->text, tokens);
    // The token count is reported as steps even when the definition fails, so the caller can
    // charge it.
    steps = static_cast<long long>(tokens.size());
    if (tokens.empty() || tokens[0].kind != TokenKind::Identifier) {
        error = "#define needs a macro name";
        return false;
    }
    macro->name = std::string(tokens[0].text);
    // defined, __VA_ARGS__ and the __LINE__ name are refused as macro names because the expander
    // handles them itself.
    if (macro->name == "defined" || macro->name == kVariadic || macro->name == kLineName) {
        error = macro->name + " cannot be a macro's name";
        return false;
    }
    std::size_t at = 1;
    // A parenthesis right after the name (no space) starts the parameters.
    if (at < tokens.size() && IsPunctuator(tokens[at], "(") && !tokens[at].space) {
        macro->function = true;
        ++at;
        bool closed = false;
        while (at < tokens.size() && !closed) {
            const Token& token = tokens[at++];
            // An empty list "()" is accepted only before any parameter, so a ')' right after a
            // comma is refused.
            if (macro->parameters.empty() && !macro->variadic && IsPunctuator(token, ")")) {
                closed = true;
                break;
            }
            const int index = static_cast<int>(macro->parameters.size());
            // '...' becomes the parameter __VA_ARGS__ and must come last, because a ',' after it
            // is refused below.
            if (IsPunctuator(token, "...")) {
                macro->variadic = true;
                macro->parameters.emplace_back(kVariadic);
                macro->parameterIndex.emplace(kVariadic, index);
            } else if (token.kind == TokenKind::Identifier && token.text != kVariadic) {
                if (!macro->parameterIndex.emplace(token.text, index).second) {
                    error = "parameter " + std::string(token.text) + " of " + macro->name + " is named twice";
                    return false;
                }
                macro->parameters.emplace_back(token.text);
            } else {
                error = "bad parameter list of " + macro->name;
                return false;
            }
            if (at < tokens.size() && IsPunctuator(tokens[at], ")")) {
                closed = true;
                ++at;
            } else if (at < tokens.size() && IsPunctuator(tokens[at], ",") && !macro->variadic) {
                ++at;
            } else {
                error = "bad parameter list of " + macro->name;
                return false;
            }
        }
        if (!closed) {
            error = "bad parameter list of " + macro->name;
            return false;
        }
    }
    macro->body.assign(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.end());
    if (!macro->body.empty()) {
        // The first body token's space is cleared; expansions later take their leading space from
        // the invoking name.
        macro->body.front().space = false;
        // With ## at either end there would be no left or right operand.
        if (IsPunctuator(macro->body.front(), "##") || IsPunctuator(macro->body.back(), "##")) {
            error = "## stands at an end of " + macro->name + "'s body";
            return false;
        }
    }
    for (std::size_t i = 0; macro->function && i < macro->body.size(); ++i) {
        // In a function-like body every # must name a parameter; in an object-like body # is an
        // ordinary token.
        if (IsPunctuator(macro->body[i], "#") &&
            (i + 1 == macro->body.size() || ParameterIndex(*macro, macro->body[i + 1]) < 0)) {
            error = "# in " + macro->name + "'s body is not followed by a parameter";
            return false;
        }
    }
    const std::string name = macro->name;
    // A redefinition replaces the old macro without comparing the two bodies.
    macros_[name] = std::move(macro);
    return true;
}

const Macro* MacroTable::Find(std::string_view name) const
{
    const auto found = macros_.find(name);
    return found == macros_.end() ? nullptr : found->second.get();
}

bool Expander::Fail(const std::string& message)
{
    if (error_.empty()) {
        error_ = message;
    }
    return false;
}

bool Expander::Spend(long long steps)
{
    steps_ += steps;
    // steps_ is not reset between lines, so this limit covers the whole source.
    return steps_ <= kMostSteps || Fail("the macros take too long to expand");
}

bool Expander::Charge(long long steps, std::string& error)
{
    // error_ is cleared so that Fail stores this overrun's message, which is then copied out.
    error_.clear();
    if (!Spend(steps)) {
        error = error_;
        return false;
    }
    return true;
}

bool Expander::Make(long long tokens)
{
    made_ += tokens;
    // Every token made also costs one step.
    return (made_ <= kMostTokensMade || Fail("the macros expand to too many tokens")) && Spend(tokens);
}

bool Expander::Hidden(const HideNode* hide, const Macro* macro)
{
    // If the budget runs out during the walk, the answer is true, which leaves the name
    // unexpanded; the error stays in error_ for callers to see.
    for (; hide; hide = hide->next) {
        if (!Spend(1)) {
            return true;
        }
        if (hide->macro == macro) {
            return true;
        }
    }
    return false;
}

const HideNode* Expander::Add(const HideNode* hide, const Macro* macro)
{
    // When the token budget is spent, the set comes back unchanged and the error stays in error_.
    if (!Make(1)) {
        return hide;
    }
    // The new node points at the old list, so lists share their tails and nothing is copied.
    hides_.push_back(HideNode{macro, hide});
    return &hides_.back();
}

const HideNode* Expander::Intersect(const HideNode* a, const HideNode* b)
{
    const HideNode* out = nullptr;
    // Keeps the macros of a that are also in b; each test walks b, so the cost is the product of
    // the two lengths, charged as steps.
    for (; a && error_.empty(); a = a->next) {
        if (Hidden(b, a->macro)) {
            out = Add(out, a->macro);
        }
    }
    return out;
}

const HideNode* Expander::Union(const HideNode* tokenHide, const HideNode* hide)
{
    // Starts from hide and adds the token's macros that are not already in it.
    const HideNode* out = hide;
    for (; tokenHide && error_.empty(); tokenHide = tokenHide->next) {
        if (!Hidden(hide, tokenHide->macro)) {
            out = Add(out, tokenHide->macro);
        }
    }
    return out;
}

bool Expander::Expand(const std::vector<Token>& line, bool condition, std::vector<Token>& out, std::string& error)
{
    // condition_ holds for the whole line, including arguments expanded in nested Run calls.
    condition_ = condition;
    error_.clear();
    // Some paths record an error without returning false (Add when the budget is spent), so error_
    // is checked as well.
    if (!Run(line, out, 0) || !error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

void Expander::EndLine()
{
    texts_.clear();
    hides_.clear();
}

bool Expander::Run(const std::vector<Token>& input, std::vector<Token>& out, int depth)
{
    if (depth > kMostNesting) {
        return Fail("macros nest more than " + std::to_string(kMostNesting) + " deep");
    }
    // The tokens still to read, the next one last: an expansion goes back on top to be read again.
    std::vector<Token> stack(input.rbegin(), input.rend());
    while (!stack.empty()) {
        if (!Spend(1)) {
            return false;
        }
        // The token is copied because pushing an expansion may reallocate stack.
        const Token token = stack.back();
        stack.pop_back();
        if (token.kind != TokenKind::Identifier) {
            out.push_back(token);
            continue;
        }
        // In conditions, "defined NAME" and "defined ( NAME )" become 0 or 1 before the name could
        // be expanded.
        if (condition_ && token.text == "defined") {
            if (!Defined(stack, token, out)) {
                return false;
            }
            continue;
        }
        // __LINE__ becomes the current line's number; its spelling is kept in texts_.
        if (token.text == kLineName) {
            if (!Make(1)) {
                return false;
            }
            texts_.push_back(std::to_string(line_));
            out.push_back(Token{texts_.back(), nullptr, TokenKind::Number, token.space});
            continue;
        }
        const Macro* macro = macros_.Find(token.text);
        // A name whose hide set holds its macro stays as it is, which ends recursion: with
        // "#define A A", the A that comes out carries A in its set.
        if (!macro || Hidden(token.hide, macro)) {
            if (!error_.empty()) {
                return false;
            }
            out.push_back(token);
            continue;
        }
        std::vector<std::vector<Token>> arguments;
        const HideNode* hide = nullptr;
        if (macro->function) {
            // A function-like name with no '(' next is left as it is; since this reads the stack,
            // a '(' that came from an earlier expansion also counts.
            if (stack.empty() || !IsPunctuator(stack.back(), "(")) {
                out.push_back(token);
                continue;
            }
            Token close;
            if (!Arguments(*macro, stack, arguments, close, depth)) {
                return false;
            }
            // The result's hide set holds the macros hidden on both the name and the closing ')',
            // plus this macro.
            hide = Add(Intersect(token.hide, close.hide), macro);
        } else {
            hide = Add(token.hide, macro);
        }
        std::vector<Token> result;
        if (!error_.empty() || !Substitute(*macro, arguments, hide, depth, result) || !Make(static_cast<long long>(result.size()))) {
            return false;
        }
        if (!result.empty()) {
            // The expansion takes the invoking name's leading space.
            result.front().space = token.space;
        }
        // The result is pushed in reverse, so its first token is read next and it is read again
        // together with the tokens after it, where it may form a further invocation.
        stack.insert(stack.end(), result.rbegin(), result.rend());
    }
    return true;
}

// True when name followed by '(' would be expanded as an invocation.
bool Expander::Invocation(const Token& name)
{
    if (name.kind != TokenKind::Identifier) {
        return false;
    }
    const Macro* macro = macros_.Find(name.text);
    return macro && macro->function && !Hidden(name.hide, macro);
}

// Collects the arguments up to the closing parenthesis. Each argument is expanded one level
// deeper, so the invocations nested inside them are counted here, before anything is copied.
bool Expander::Arguments(const Macro& macro, std::vector<Token>& stack, std::vector<std::vector<Token>>& arguments,
                         Token& close, int depth)
{
    stack.pop_back();  // (
    arguments.emplace_back();
    std::vector<bool> opened;  // per parenthesis open inside the arguments: it starts an invocation
    int invocations = 0;
    Token previous;
    for (;;) {
        if (stack.empty()) {
            return Fail("the arguments of " + macro.name + " do not end on their line");
        }
        if (!Spend(1)) {
            return false;
        }
        const Token token = stack.back();
        stack.pop_back();
        if (IsPunctuator(token, "(")) {
            // previous is the token before this '(', so "F(" inside an argument counts as a nested
            // invocation when F would expand there.
            const bool invocation = Invocation(previous);
            if (!error_.empty()) {
                return false;
            }
            invocations += invocation ? 1 : 0;
            // The nested invocations in the arguments run at deeper Run levels later; counting
            // them now refuses deep nesting before anything is copied.
            if (depth + 1 + invocations > kMostNesting) {
                return Fail("macros nest more than " + std::to_string(kMostNesting) + " deep");
            }
            opened.push_back(invocation);
        } else if (IsPunctuator(token, ")")) {
            if (opened.empty()) {
                close = token;
                break;
            }
            invocations -= opened.back() ? 1 : 0;
            opened.pop_back();
        } else if (IsPunctuator(token, ",") && opened.empty() &&
                   !(macro.variadic && arguments.size() == macro.parameters.size())) {
            // For a variadic macro, the commas after the last named parameter stay inside
            // __VA_ARGS__.
            arguments.emplace_back();
            previous = token;
            continue;
        }
        arguments.back().push_back(token);
        previous = token;
    }
    const std::size_t wanted = macro.parameters.size();
    // "F()" for a macro with no parameters reads as one empty argument, which counts as none.
    if (wanted == 0 && arguments.size() == 1 && arguments[0].empty()) {
        arguments.clear();
    }
    // A variadic macro called without its variadic part gets an empty one: with "#define F(a,
    // ...)", F(1) has the arguments 1 and empty.
    if (macro.variadic && arguments.size() + 1 == wanted) {
        arguments.emplace_back();
    }
    if (arguments.size() != wanted) {
        return Fail(macro.name + " takes " + std::to_string(wanted) + " argument" + (wanted == 1 ? "" : "s") +
                    ", not " + std::to_string(arguments.size()));
    }
    return true;
}

bool Expander::Substitute(const Macro& macro, const std::vector<std::vector<Token>>& arguments, const HideNode* hide,
                          int depth, std::vector<Token>& out)
{
    // Each argument is expanded at most once, on its first plain use, and that result is reused
    // after.
    std::vector<std::optional<std::vector<Token>>> expanded(arguments.size());
    const std::vector<Token>& body = macro.body;
    // Appends tokens, gives the first one the space of the place it stands in, and charges them as
    // made.
    const auto append = [&](const std::vector<Token>& tokens, bool space) {
        const std::size_t first = out.size();
        out.insert(out.end(), tokens.begin(), tokens.end());
        if (out.size() > first) {
            out[first].space = space;
        }
        return Make(static_cast<long long>(tokens.size()));
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        const Token& token = body[i];
        if (macro.function && IsPunctuator(token, "#")) {
            // Define made sure a parameter follows every # in a function-like body, so body[i + 1]
            // and its index are valid.
            if (!Stringize(arguments[static_cast<std::size_t>(ParameterIndex(macro, body[i + 1]))], token.space,
                           out)) {
                return false;
            }
            ++i;
            continue;
        }
        // Pastes the last output token with the first token of the right operand; the operand's
        // other tokens follow unpasted.
        if (IsPunctuator(token, "##") && !out.empty()) {
            const Token& next = body[++i];
            const int parameter = ParameterIndex(macro, next);
            std::vector<Token> right =
                parameter >= 0 ? arguments[static_cast<std::size_t>(parameter)] : std::vector<Token>{next};
            if (right.empty()) {
                continue;  // an empty argument leaves the left side as it is
            }
            Token& left = out.back();
            // A placemarker from an empty left argument is replaced by the right token and keeps
            // its own spacing, so an empty argument ## x gives x.
            if (left.kind == TokenKind::Placemarker) {
                const bool space = left.space;
                left = right[0];
                left.space = space;
            } else if (!Paste(left, right[0])) {
                return false;
            }
            right.erase(right.begin());
            if (!append(right, right.empty() ? false : right[0].space)) {
                return false;
            }
            continue;
        }
        const int parameter = ParameterIndex(macro, token);
        if (parameter < 0) {
            out.push_back(token);
            continue;
        }
        const std::vector<Token>& argument = arguments[static_cast<std::size_t>(parameter)];
        if (i + 1 < body.size() && IsPunctuator(body[i + 1], "##")) {
            // An operand of ## is put in as written, not expanded.
            if (argument.empty()) {
                // The placemarker stands in for the empty left operand so the following ## has
                // something to replace; placemarkers are removed at the end.
                out.push_back(Token{{}, nullptr, TokenKind::Placemarker, token.space});
            } else if (!append(argument, token.space)) {
                return false;
            }
            continue;
        }
        std::optional<std::vector<Token>>& value = expanded[static_cast<std::size_t>(parameter)];
        if (!value) {
            value.emplace();
            // Arguments are expanded one level deeper before they are put in; the expansion's hide
            // set is added afterward.
            if (!Run(argument, *value, depth + 1)) {
                return false;
            }
        }
        if (!append(*value, token.space)) {
            return false;
        }
    }
    // Placemarkers left over, such as from two empty operands pasted together, are dropped.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const Token& token) { return token.kind == TokenKind::Placemarker; }),
              out.end());
    for (Token& token : out) {
        // Every token of the result, including those that came from arguments, gains the
        // expansion's hide set.
        token.hide = Union(token.hide, hide);
    }
    return error_.empty();
}

bool Expander::Paste(Token& left, const Token& right)
{
    // The size is checked before concatenating, so no oversized string is built.
    if (left.text.size() + right.text.size() > kMostTokenBytes) {
        return Fail("## makes a token longer than 1 MiB");
    }
    std::string text = std::string(left.text) + std::string(right.text);
    if (!Spend(static_cast<long long>(text.size()))) {
        return false;
    }
    std::vector<Token> tokens;
    Lex(text, tokens);
    // The joined text must lex back as exactly one token covering all of it; for example, pasting
    // x and + gives two tokens and fails.
    if (tokens.size() != 1 || tokens[0].text.size() != text.size()) {
        return Fail("## makes no single token of '" + std::string(left.text) + "' and '" + std::string(right.text) +
                    "'");
    }
    // The pasted spelling is stored in texts_, which holds the spellings of the tokens made on
    // this line.
    texts_.push_back(std::move(text));
    const bool space = left.space;
    left = Token{texts_.back(), nullptr, tokens[0].kind, space};
    return Make(1);
}

bool Expander::Stringize(const std::vector<Token>& argument, bool space, std::vector<Token>& out)
{
    std::string spelled;
    // The argument is spelled within half the token limit, which leaves room for escaping to at
    // most double it.
    if (!Spell(argument, spelled, kMostTokenBytes / 2) || !Spend(static_cast<long long>(spelled.size()))) {
        return Fail("# makes a token longer than 1 MiB");
    }
    std::string text = "\"";
    for (char c : spelled) {
        // Every quote and backslash in the spelling is escaped, including those inside string
        // literals of the argument.
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    text += '"';
    texts_.push_back(std::move(text));
    out.push_back(Token{texts_.back(), nullptr, TokenKind::Text, space});
    return true;
}

bool Expander::Defined(std::vector<Token>& stack, const Token& word, std::vector<Token>& out)
{
    // Both forms are read straight off the stack, so the name is never expanded.
    const bool parenthesis = !stack.empty() && IsPunctuator(stack.back(), "(");
    if (parenthesis) {
        stack.pop_back();
    }
    if (stack.empty() || stack.back().kind != TokenKind::Identifier) {
        return Fail("defined takes a macro's name");
    }
    const bool known = macros_.Known(stack.back().text);
    stack.pop_back();
    if (parenthesis) {
        if (stack.empty() || !IsPunctuator(stack.back(), ")")) {
            return Fail("defined ( NAME ) lacks its ')'");
        }
        stack.pop_back();
    }
    // The "1" or "0" spelling is a literal, so it needs no entry in texts_.
    out.push_back(Token{known ? "1" : "0", nullptr, TokenKind::Number, word.space});
    return true;
}

}  // namespace Host::ShaderPreprocessor
