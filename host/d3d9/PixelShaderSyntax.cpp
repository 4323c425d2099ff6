/*
 * Turns preprocessed pixel-shader assembly into Statement records and reads operand text into
 * Operand records, checking spelling only, not what a version allows. SplitSource runs the
 * preprocessor, then on each line peels off a leading '+', a parenthesised predicate, the opcode
 * and the comma-separated operands. ParseDestination and ParseSource lower-case their text and
 * share ParseRegister, which takes the register name, its index and any [aL] part and leaves the
 * rest for the mask, swizzle or modifier loops. ParseFloat and ParseInt read def values within
 * fixed limits.
 */
#include "host/d3d9/PixelShaderSyntax.h"

#include "host/d3d9/ShaderPreprocessor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace Host::PixelShaderSyntax {

namespace {

// Lower-cases each byte through unsigned char, so bytes above 127 never reach tolower as negative
// values.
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

// Maps a swizzle or mask letter to its component; xyzw and rgba name the same four, and any other
// character gives -1, which both callers treat as an error.
int Component(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// The register at the start of text (lower case); the rest is left in text.
bool ParseRegister(std::string& text, Operand& out, std::string& error)
{
    struct Named {
        const char* name;
        File file;
    };
    // These longer names are tried first, and each must end at a non-alphanumeric character, so
    // "vpos" is not read as register v followed by junk, and "vface1" does not match vFace.
    static const Named kNamed[] = {{"vpos", File::Position}, {"vface", File::Face}, {"odepth", File::Depth},
                                   {"al", File::Loop}};
    for (const Named& named : kNamed) {
        const std::size_t length = std::string_view(named.name).size();
        if (text.compare(0, length, named.name) == 0 &&
            (text.size() == length || !std::isalnum(static_cast<unsigned char>(text[length])))) {
            out.file = named.file;
            out.index = 0;
            text.erase(0, length);
            return true;
        }
    }
    // digits is the length of the prefix: one letter, or two for oC, before the index digits
    // start.
    std::size_t digits = 1;
    if (text.compare(0, 2, "oc") == 0) {
        out.file = File::Color;
        digits = 2;
    } else if (text.empty()) {
        error = "missing register";
        return false;
    } else {
        switch (text[0]) {
        case 'r': out.file = File::Temp; break;
        case 't': out.file = File::Texture; break;
        case 'v': out.file = File::Input; break;
        case 'c': out.file = File::Constant; break;
        case 's': out.file = File::Sampler; break;
        case 'i': out.file = File::IntConstant; break;
        case 'b': out.file = File::BoolConstant; break;
        case 'p': out.file = File::Predicate; break;
        case 'l': out.file = File::Label; break;
        default: error = "unknown register '" + out.text + "'"; return false;
        }
    }
    std::size_t end = digits;
    int index = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        // At most four index digits are taken, so the index stays within 0..9999 and cannot
        // overflow int.
        if (end - digits >= 4) {
            error = "bad register '" + out.text + "'";
            return false;
        }
        index = index * 10 + (text[end] - '0');
        ++end;
    }
    const bool hasDigits = end > digits;
    // A letter right after the index, as in "r0x", makes the name unknown; '.', '_', '[' or the
    // end are left for the caller.
    if (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) {
        error = "unknown register '" + out.text + "'";
        return false;
    }
    out.index = index;
    text.erase(0, end);
    // Relative addressing: c3[aL], v[aL + 2].
    if (!text.empty() && text[0] == '[') {
        // The first ']' closes the index; whatever follows it stays in text for the mask or
        // swizzle.
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "missing ']' in '" + out.text + "'";
            return false;
        }
        std::string inside;
        // Whitespace inside the brackets is dropped, so "aL + 2" becomes "al+2"; the text is
        // already lower case.
        for (char c : text.substr(1, close - 1)) {
            if (!std::isspace(static_cast<unsigned char>(c))) {
                inside += c;
            }
        }
        text.erase(0, close + 1);
        if (inside.compare(0, 2, "al") != 0) {
            error = "only aL may index a register in '" + out.text + "'";
            return false;
        }
        inside.erase(0, 2);
        if (!inside.empty()) {
            int offset = 0;
            // Only a non-negative "+n" offset up to 9999 is accepted, and it is added to the
            // index, so c3[aL+2] ends with index 5.
            if (inside[0] != '+' || !ParseInt(inside.substr(1), offset) || offset < 0 || offset > 9999) {
                error = "bad index in '" + out.text + "'";
                return false;
            }
            out.index += offset;
        }
        out.relative = true;
        return true;
    }
    // A register without digits is accepted only when indexed, as v[aL] with index 0; a bare "r"
    // fails here.
    if (!hasDigits) {
        error = "bad register '" + out.text + "'";
        return false;
    }
    return true;
}

// Letters must come in strictly increasing component order: ".xz" gives mask 0x5, while ".zx",
// ".xx" or an unknown letter (component -1) fail. Nothing after the dot leaves mask 0, which is
// refused below.
bool ParseMask(std::string_view text, Operand& out, std::string& error)
{
    out.mask = 0;
    out.masked = true;
    int last = -1;
    for (char c : text) {
        const int component = Component(c);
        if (component <= last) {
            error = "bad write mask in '" + out.text + "'";
            return false;
        }
        out.mask |= 1u << component;
        last = component;
    }
    if (out.mask == 0) {
        error = "empty write mask in '" + out.text + "'";
        return false;
    }
    return true;
}

}  // namespace

// Statements keep the preprocessor's line numbers; a source the preprocessor refuses stops here
// with its message.
bool SplitSource(std::string_view source, std::vector<Statement>& out, std::string& error)
{
    std::vector<ShaderPreprocessor::Line> lines;
    if (!ShaderPreprocessor::Preprocess(source, lines, error)) {
        return false;
    }
    for (const ShaderPreprocessor::Line& given : lines) {
        const int line = given.number;
        std::string_view rest = Trim(given.text);
        Statement statement;
        statement.line = line;
        if (!rest.empty() && rest.front() == '+') {
            statement.coIssue = true;
            rest = Trim(rest.substr(1));
        }
        if (!rest.empty() && rest.front() == '(') {
            // A '(' without a ')' or with only spaces inside is a bad predicate; the inner text is
            // kept unparsed for the translator.
            const std::size_t close = rest.find(')');
            statement.predicate = std::string(Trim(rest.substr(1, close == std::string_view::npos ? 0 : close - 1)));
            if (close == std::string_view::npos || statement.predicate.empty()) {
                error = "line " + std::to_string(line) + ": bad predicate";
                return false;
            }
            rest = Trim(rest.substr(close + 1));
        }
        // The opcode runs to the first whitespace; everything after it is the operand list.
        std::size_t split = 0;
        while (split < rest.size() && !std::isspace(static_cast<unsigned char>(rest[split]))) {
            ++split;
        }
        const std::string opcode = Lower(rest.substr(0, split));
        std::size_t at = 0;
        // Splits the lower-cased opcode at each '_': "texld_pp" gives name "texld" and suffix
        // "pp", and "ps_3_0" gives "ps" with suffixes "3" and "0".
        for (std::size_t next = 0; next != std::string::npos; at = next + 1) {
            next = opcode.find('_', at);
            const std::string part = opcode.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (at == 0) {
                statement.name = part;
            } else {
                statement.suffixes.push_back(part);
            }
        }
        const std::string_view operands = Trim(rest.substr(split));
        if (!operands.empty()) {
            std::size_t from = 0;
            // Splits at every comma, so ",," or a trailing comma yields an empty operand for the
            // parsers to refuse; operands keep their case here.
            for (std::size_t i = 0; i <= operands.size(); ++i) {
                if (i == operands.size() || operands[i] == ',') {
                    statement.operands.emplace_back(Trim(operands.substr(from, i - from)));
                    from = i + 1;
                }
            }
        }
        out.push_back(std::move(statement));
    }
    return true;
}

std::string RegisterName(File file, int index)
{
    const std::string n = std::to_string(index);
    switch (file) {
    case File::Temp: return "r" + n;
    case File::Texture: return "t" + n;
    case File::Input: return "v" + n;
    case File::Constant: return "c" + n;
    case File::Sampler: return "s" + n;
    case File::IntConstant: return "i" + n;
    case File::BoolConstant: return "b" + n;
    case File::Predicate: return "p" + n;
    case File::Loop: return "aL";
    case File::Color: return "oC" + n;
    case File::Depth: return "oDepth";
    case File::Position: return "vPos";
    case File::Face: return "vFace";
    case File::Label: return "l" + n;
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool ParseDestination(std::string_view text, Operand& out, std::string& error)
{
    out.text = std::string(text);
    std::string rest = Lower(text);
    if (!ParseRegister(rest, out, error)) {
        return false;
    }
    // Without a dot the Operand keeps its default mask 0xF with masked false, which is how callers
    // tell "r0" from "r0.xyzw".
    if (rest.empty()) {
        return true;
    }
    if (rest[0] != '.') {
        error = "unexpected '" + rest + "' after a register";
        return false;
    }
    return ParseMask(std::string_view(rest).substr(1), out, error);
}

bool ParseSource(std::string_view text, Operand& out, std::string& error)
{
    out.text = std::string(text);
    std::string_view view = Trim(text);
    // Prefixes are taken in a fixed order: '-', then '!', then "1-", so "-!p0" parses but "!-p0"
    // does not.
    if (!view.empty() && view.front() == '-') {
        out.negate = true;
        view = Trim(view.substr(1));
    }
    if (!view.empty() && view.front() == '!') {
        out.logicalNot = true;
        view = Trim(view.substr(1));
    }
    // A leading '1' is the complement prefix only when a '-' follows it after optional spaces; no
    // register name begins with a digit.
    if (view.size() > 1 && view[0] == '1') {
        std::string_view after = Trim(view.substr(1));
        if (!after.empty() && after.front() == '-') {
            out.complement = true;
            view = Trim(after.substr(1));
        }
    }
    std::string rest = Lower(view);
    if (!ParseRegister(rest, out, error)) {
        return false;
    }
    bool swizzled = false;
    while (!rest.empty()) {
        // Modifiers and the swizzle may come in any order; each modifier runs up to the next '.'
        // or '_'.
        if (rest[0] == '_') {
            const std::size_t next = rest.find_first_of("._", 1);
            const std::string modifier = rest.substr(0, next);
            rest = next == std::string::npos ? std::string() : rest.substr(next);
            if (modifier == "_bias") {
                out.bias = true;
            } else if (modifier == "_bx2") {
                out.signedScale = true;
            } else if (modifier == "_x2") {
                out.doubled = true;
            } else if (modifier == "_abs") {
                out.absolute = true;
            } else if (modifier == "_dz" || modifier == "_db") {
                out.divide = 2;
            } else if (modifier == "_dw" || modifier == "_da") {
                out.divide = 3;
            } else {
                error = "unknown source modifier " + modifier;
                return false;
            }
        } else if (rest[0] == '.' && !swizzled) {
            swizzled = true;
            const std::size_t next = rest.find('_', 1);
            const std::string swizzle = rest.substr(1, next == std::string::npos ? std::string::npos : next - 1);
            rest = next == std::string::npos ? std::string() : rest.substr(next);
            if (swizzle.empty() || swizzle.size() > 4) {
                error = "bad swizzle in '" + out.text + "'";
                return false;
            }
            // A short swizzle repeats its last letter: ".xy" becomes x,y,y,y and ".a" becomes
            // w,w,w,w.
            for (std::size_t i = 0; i < 4; ++i) {
                const int component = Component(swizzle[std::min(i, swizzle.size() - 1)]);
                if (component < 0) {
                    error = "bad swizzle in '" + out.text + "'";
                    return false;
                }
                out.swizzle[i] = component;
            }
            // .xyzw (.rgba) written out is the default swizzle: the same code as none.
            const bool identity = out.swizzle == std::array<int, 4>{0, 1, 2, 3};
            // The written length is kept otherwise, so ".x" gives 1 and ".xyz" gives 3, which lets
            // the translator tell a replicate from a longer swizzle.
            out.swizzleLength = swizzle.size() == 4 && identity ? 0 : static_cast<int>(swizzle.size());
        } else {
            error = "unexpected '" + rest + "' after a register";
            return false;
        }
    }
    return true;
}

bool ParseFloat(std::string_view text, float& out)
{
    const std::string value(Trim(text));
    if (value.empty()) {
        return false;
    }
    // errno is cleared so that an ERANGE seen afterwards comes from this strtod call; the whole
    // text must be consumed and the magnitude must stay below the float maximum, so the cast
    // cannot overflow.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size() || errno != 0 || !std::isfinite(parsed) ||
        std::fabs(parsed) > 3.4e38) {
        return false;
    }
    out = static_cast<float>(parsed);
    return true;
}

bool ParseInt(std::string_view text, int& out)
{
    const std::string value(Trim(text));
    // Text longer than eleven characters is refused up front, strtol must consume all of it, and
    // the value must lie within -100000..100000.
    if (value.empty() || value.size() > 11) {
        return false;
    }
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (end != value.c_str() + value.size() || parsed < -100000 || parsed > 100000) {
        return false;
    }
    out = static_cast<int>(parsed);
    return true;
}

}  // namespace Host::PixelShaderSyntax
