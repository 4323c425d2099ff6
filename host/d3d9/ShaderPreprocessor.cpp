/*
 * Runs a shader source through line splicing, comment removal and directive handling, and produces
 * the non-directive lines of kept groups with their macros expanded and their reported numbers.
 * LogicalLines first folds the physical lines into logical ones that remember the first and last
 * physical line they cover. Preprocessor::Run then walks those lines and keeps a stack of Group
 * records for the conditional state, a shift that #line sets, and a MacroTable whose Expander
 * expands text lines and #if conditions. The expander is given each line's number before the line
 * is handled, and EndLine is called after it.
 */
#include "host/d3d9/ShaderPreprocessor.h"

#include <cctype>
#include <limits>

#include "host/d3d9/ShaderPreprocessorExpression.h"
#include "host/d3d9/ShaderPreprocessorMacros.h"

namespace Host::ShaderPreprocessor {

namespace {

// Reported numbers must fit the int in Line::number.
constexpr long long kMostLineNumber = std::numeric_limits<int>::max();
// #if, #ifdef and #ifndef groups nest at most this deep.
constexpr std::size_t kMostGroups = 64;

// A line as the directives see it: spliced lines joined and comments gone, with the physical
// lines it covers.
struct LogicalLine {
    // first and last are 1-based physical line numbers; last is past first when a splice or a
    // block comment joins lines.
    long long first = 1;
    long long last = 1;
    std::string text;
};

// The length of the line end at i (\n, \r\n or \r); 0 when none is there.
std::size_t LineEnd(std::string_view text, std::size_t i)
{
    if (i >= text.size()) {
        return 0;
    }
    if (text[i] == '\n') {
        return 1;
    }
    if (text[i] == '\r') {
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    return 0;
}

// unclosed is the physical line of a block comment the source does not close, 0 when none.
std::vector<LogicalLine> LogicalLines(std::string_view source, long long& unclosed)
{
    // Line ends become \n and a backslash before a line end joins the two lines; ends[k] is the
    // physical line the k-th \n closes.
    std::string text;
    text.reserve(source.size());
    std::vector<long long> ends;
    long long physical = 1;
    // First pass: a backslash right before a line end removes both and counts the physical line
    // without adding to ends, while a backslash anywhere else stays in the text.
    for (std::size_t i = 0; i < source.size();) {
        if (source[i] == '\\') {
            if (const std::size_t end = LineEnd(source, i + 1)) {
                i += 1 + end;
                ++physical;
                continue;
            }
        }
        if (const std::size_t end = LineEnd(source, i)) {
            text += '\n';
            // ends[k] is the physical line that the k-th kept newline closes; the second pass maps
            // newlines back to physical lines through it.
            ends.push_back(physical++);
            i += end;
            continue;
        }
        text += source[i++];
    }
    // Comments become one space; a block comment over several lines joins them into one.
    std::vector<LogicalLine> lines;
    LogicalLine current;
    std::size_t newline = 0;
    bool block = false;
    // Second pass: strips comments and cuts at newlines; newline counts the newlines read so far
    // and indexes ends for the next one.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (block) {
            if (c == '*' && next == '/') {
                block = false;
                current.text += ' ';
                i += 2;
            } else {
                // Newlines inside a block comment are counted but not emitted, so the lines the
                // comment spans join into the current logical line.
                newline += c == '\n' ? 1 : 0;
                ++i;
            }
        } else if (c == '/' && next == '*') {
            block = true;
            unclosed = newline == 0 ? 1 : ends[newline - 1] + 1;
            i += 2;
        } else if (c == ';' || (c == '/' && next == '/')) {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '\n') {
            current.last = ends[newline];
            lines.push_back(std::move(current));
            // The next logical line starts on the physical line after the one this newline closes;
            // its last is set when it ends.
            current = LogicalLine{ends[newline] + 1, 0, {}};
            ++newline;
            ++i;
        } else {
            current.text += c;
            ++i;
        }
    }
    // The text after the final newline, possibly empty, ends on the last physical line counted.
    current.last = physical;
    lines.push_back(std::move(current));
    // Only a comment still open at the end keeps its starting line.
    unclosed = block ? unclosed : 0;
    return lines;
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    return text;
}

// One #if, #ifdef or #ifndef with its #elif and #else.
struct Group {
    bool outerActive;  // the lines around the group are kept
    bool active;       // the lines of the branch being read are kept
    bool taken;        // a branch was kept already
    // Once set, a further #elif or #else in the group is refused.
    bool elseSeen;
    // The reported line of the opening directive, named when the group is never closed.
    long long line;
};

class Preprocessor {
public:
    Preprocessor(std::vector<Line>& out, std::string& error) : out_(out), error_(error) {}

    bool Run(std::string_view source)
    {
        long long unclosed = 0;
        for (const LogicalLine& line : LogicalLines(source, unclosed)) {
            const std::string_view text = TrimLeft(line.text);
            if (text.empty()) {
                continue;
            }
            // shift_ turns the physical line into the reported one; it is 0 until a #line sets it.
            reported_ = line.first + shift_;
            if (reported_ > kMostLineNumber) {
                error_ = "line numbers pass " + std::to_string(kMostLineNumber) + " after #line";
                return false;
            }
            // __LINE__ reads this number, so it must be set before the line is handled; EndLine
            // afterwards drops the token texts and hide sets made for the line.
            expander_.SetLine(reported_);
            const bool ok = text.front() == '#' ? Directive(text.substr(1), line) : Text(text);
            expander_.EndLine();
            if (!ok) {
                return false;
            }
        }
        // The message names the physical line where the unclosed comment began, shifted by the
        // last #line.
        if (unclosed != 0) {
            reported_ = unclosed + shift_;
            return Fail("a comment /* is not closed");
        }
        if (!groups_.empty()) {
            reported_ = groups_.back().line;
            return Fail("#if without #endif");
        }
        return true;
    }

private:
    bool Fail(const std::string& message)
    {
        // Always returns false, so callers can write "return ok || Fail(...)".
        error_ = "line " + std::to_string(reported_) + ": " + message;
        return false;
    }

    // Only the innermost group decides, because each group's active flag already includes its
    // outerActive.
    bool Active() const { return groups_.empty() || groups_.back().active; }

    // The tokens of text with its macros expanded.
    bool Expanded(std::string_view text, bool condition, std::vector<Token>& out)
    {
        std::vector<Token> tokens;
        std::string message;
        Lex(text, tokens);
        // condition makes the expander treat defined as an operator, which only #if and #elif
        // need.
        return expander_.Expand(tokens, condition, out, message) || Fail(message);
    }

    bool Text(std::string_view text)
    {
        if (!Active()) {
            return true;
        }
        std::vector<Token> expanded;
        if (!Expanded(text, false, expanded)) {
            return false;
        }
        // The cast is in range because Run refused any number past kMostLineNumber.
        Line line{static_cast<int>(reported_), {}};
        // Spell is given the byte budget still left; a false return is reported as the size limit
        // being passed.
        if (!Spell(expanded, line.text, kMostSourceBytes - bytes_)) {
            return Fail("the source passes 1 MiB (1,048,576 bytes) once its macros are expanded");
        }
        // A line that expands to nothing is dropped and costs no bytes.
        if (line.text.empty()) {
            return true;
        }
        // Each kept line also counts one byte for its line end.
        bytes_ += line.text.size() + 1;
        if (bytes_ > kMostSourceBytes) {
            return Fail("the source passes 1 MiB (1,048,576 bytes) once its macros are expanded");
        }
        out_.push_back(std::move(line));
        return true;
    }

    bool Directive(std::string_view text, const LogicalLine& line)
    {
        std::string_view rest = TrimLeft(text);
        std::size_t length = 0;
        // The name is the identifier right after '#' and any spaces; a '#' followed by anything
        // else gives an empty name.
        if (!rest.empty() && NameStart(rest.front())) {
            while (length < rest.size() && NamePart(rest[length])) {
                ++length;
            }
        }
        const std::string name(rest.substr(0, length));
        rest.remove_prefix(length);
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            if (groups_.size() >= kMostGroups) {
                return Fail("#if groups nest more than " + std::to_string(kMostGroups) + " deep");
            }
            bool kept = false;
            // Inside a group that is left out, the condition is not read at all, so its errors are
            // not reported.
            if (Active() && !Condition(name, rest, kept)) {
                return false;
            }
            // taken starts equal to active, so once the first branch is kept every later #elif and
            // #else is skipped; with outerActive false, no branch can ever be kept.
            groups_.push_back(Group{Active(), Active() && kept, Active() && kept, false, reported_});
            return true;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            if (groups_.empty()) {
                return Fail("#" + name + " without #if");
            }
            Group& group = groups_.back();
            // #endif closes the group even after #else; elseSeen only limits #elif and #else.
            if (name == "endif") {
                groups_.pop_back();
                return true;
            }
            if (group.elseSeen) {
                return Fail("#" + name + " after #else");
            }
            // A condition is read only when no branch before it was kept.
            bool kept = name == "else";
            // The condition is read as an #if expression; when it is not read, kept stays false.
            if (!kept && group.outerActive && !group.taken && !Condition("if", rest, kept)) {
                return false;
            }
            // For example, with #if 0, #elif 1, #else: the #if leaves taken false, the #elif sets
            // active and taken, and the #else then gets active false.
            group.active = group.outerActive && !group.taken && kept;
            group.taken = group.taken || group.active;
            group.elseSeen = name == "else";
            return true;
        }
        if (!Active()) {
            return true;  // other directives of a group that is left out are not read
        }
        std::string message;
        if (name.empty()) {
            // A lone '#' is a null directive and is accepted; any other text that does not start
            // with an identifier is refused.
            return TrimLeft(rest).empty() || Fail("unknown directive '#" + std::string(TrimLeft(rest)) + "'");
        }
        if (name == "define") {
            long long steps = 0;
            const bool defined = macros_.Define(rest, message, steps);
            // The lexing steps of #define are charged even when the definition fails; message then
            // holds the charge's error if the budget ran out, or otherwise Define's error.
            return (expander_.Charge(steps, message) && defined) || Fail(message);
        }
        if (name == "undef") {
            std::vector<Token> tokens;
            Lex(rest, tokens);
            if (tokens.empty() || tokens[0].kind != TokenKind::Identifier) {
                return Fail("#undef needs a macro name");
            }
            // Tokens after the name are ignored, and no error is raised here for a name that is
            // not defined.
            macros_.Undefine(tokens[0].text);
            return true;
        }
        if (name == "error") {
            const std::string_view said = TrimLeft(rest);
            return Fail("#error" + (said.empty() ? std::string() : ": " + std::string(said)));
        }
        if (name == "pragma") {
            return true;
        }
        if (name == "line") {
            return LineNumber(rest, line);
        }
        if (name == "include") {
            return Fail("#include finds no file: the assembler is given no include handler");
        }
        return Fail("unknown directive #" + name);
    }

    bool Condition(const std::string& name, std::string_view rest, bool& kept)
    {
        std::vector<Token> tokens;
        Lex(rest, tokens);
        if (name != "if") {
            if (tokens.empty() || tokens[0].kind != TokenKind::Identifier) {
                return Fail("#" + name + " needs a macro name");
            }
            // #ifdef keeps the branch when the name is known, and #ifndef keeps it when the name
            // is not; tokens after the name are not checked.
            kept = macros_.Known(tokens[0].text) == (name == "ifdef");
            return true;
        }
        std::vector<Token> expanded;
        std::string message;
        long long value = 0;
        // The raw text is expanded with condition set, so defined has become 0 or 1 before
        // Evaluate sees it.
        if (!Expanded(rest, true, expanded)) {
            return false;
        }
        if (!Evaluate(expanded, value, message)) {
            return Fail(message);
        }
        kept = value != 0;
        return true;
    }

    // #line N ["file"]: the next line is line N.
    bool LineNumber(std::string_view rest, const LogicalLine& line)
    {
        std::vector<Token> expanded;
        if (!Expanded(rest, false, expanded)) {
            return false;
        }
        long long number = 0;
        bool digits = !expanded.empty() && expanded[0].kind == TokenKind::Number;
        // The digits are parsed by hand so the value stays bounded: the check on number comes
        // before each multiply, so the loop stops one digit after number passes the limit, well
        // inside long long.
        for (std::size_t i = 0; digits && i < expanded[0].text.size(); ++i) {
            digits = std::isdigit(static_cast<unsigned char>(expanded[0].text[i])) && number <= kMostLineNumber;
            number = number * 10 + (expanded[0].text[i] - '0');
        }
        if (!digits || number > kMostLineNumber) {
            return Fail("#line takes a line number from 0 to " + std::to_string(kMostLineNumber));
        }
        // An optional second token must be a Text token; the file name itself is not used.
        if (expanded.size() > 2 || (expanded.size() == 2 && expanded[1].kind != TokenKind::Text)) {
            return Fail("#line takes a line number and a file name only");
        }
        shift_ = number - (line.last + 1);
        return true;
    }

    std::vector<Line>& out_;
    std::string& error_;
    MacroTable macros_;
    Expander expander_{macros_};
    std::vector<Group> groups_;
    long long shift_ = 0;  // the number a line is given minus its place in the source
    // The number of the line being handled, used by Fail messages and __LINE__.
    long long reported_ = 0;
    // The bytes of output so far, one line end per line included.
    std::size_t bytes_ = 0;
};

}  // namespace

bool Preprocess(std::string_view source, std::vector<Line>& out, std::string& error)
{
    out.clear();
    error.clear();
    // The size is checked before any logical lines are built.
    if (source.size() > kMostSourceBytes) {
        error = "the source is longer than 1 MiB (1,048,576 bytes)";
        return false;
    }
    Preprocessor preprocessor(out, error);
    return preprocessor.Run(source);
}

}  // namespace Host::ShaderPreprocessor
