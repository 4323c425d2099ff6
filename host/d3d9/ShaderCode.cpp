/*
 * Packs shader text into a word array (version token, tag, byte length, the text zero-padded to
 * whole words, end token) and reads that array back. It also parses the leading constant lines of
 * a text into entries and turns sampler constant names into uniform names. MakeShaderCode and
 * ReadShaderCode agree on the layout: three header words, (length + 4) / 4 text words, then the
 * end word. ReadConstantTable uses the version token's high half to choose the register count that
 * bounds each float entry.
 */
#include "host/d3d9/ShaderCode.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "host/d3d9/D3DXShader.h"

namespace Host {

namespace {
// The prefix, with its trailing space, that marks a constant line; only lines at the very head of
// the text that begin with it are read.
constexpr std::string_view kConstantLine = "//@const ";
constexpr std::size_t kMaxConstantName = 255;
}  // namespace

std::vector<DWORD> MakeShaderCode(DWORD version, const std::string& text)
{
    // A zero inside the text is refused because ReadShaderCode needs the first zero byte to sit
    // exactly at the stored length.
    if (text.size() > kMaxShaderCodeText || std::memchr(text.data(), '\0', text.size())) {
        return {};
    }
    // For example, a 5-byte text takes (5 + 4) / 4 = 2 words with 3 zero bytes, an 8-byte text
    // takes 3 words with 4 zero bytes, and an empty text takes 1 word.
    const DWORD textWords = static_cast<DWORD>((text.size() + 4) / 4);  // at least one terminating zero
    std::vector<DWORD> code;
    code.push_back(version);
    code.push_back(kShaderCodeTag);
    code.push_back(static_cast<DWORD>(text.size()));
    // resize fills the text words with zeros before memcpy writes over them, so all padding after
    // the text is zero.
    code.resize(3 + textWords, 0);
    std::memcpy(code.data() + 3, text.data(), text.size());
    code.push_back(kShaderCodeEnd);
    return code;
}

bool ReadShaderCode(const DWORD* code, DWORD& version, std::string& text)
{
    // code[2] is bounded before it decides how far the reads below reach.
    if (!code || code[1] != kShaderCodeTag || code[2] > kMaxShaderCodeText) {
        return false;
    }
    const DWORD length = code[2];
    // This is the same word count MakeShaderCode uses, so the end token is expected at index 3 +
    // words.
    const DWORD words = (length + 4) / 4;
    const char* bytes = reinterpret_cast<const char*>(code + 3);
    // The first zero across the padded words must fall right at length: a zero earlier means the
    // length word does not match the text, and a missing zero means the padding is not there.
    if (std::memchr(bytes, '\0', words * 4) != bytes + length || code[3 + words] != kShaderCodeEnd) {
        return false;
    }
    version = code[0];
    text.assign(bytes, length);
    return true;
}

std::vector<ShaderConstantEntry> ReadConstantTable(const std::string& text, DWORD version)
{
    // A vertex version token has 0xFFFE in its high half; every other token gets the pixel
    // register count.
    const UINT registers = (version & 0xFFFF0000u) == 0xFFFE0000u ? kVertexShaderRegisters : kPixelShaderRegisters;
    std::vector<ShaderConstantEntry> table;
    // The table is the run of constant lines at the head of the text.
    std::size_t at = 0;
    // Reading stops at the first line without the prefix, so a constant line after any other line
    // is not part of the table.
    while (text.compare(at, kConstantLine.size(), kConstantLine) == 0) {
        std::size_t end = text.find('\n', at);
        // The last line may lack a newline; it then runs to the end of the text.
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + at + kConstantLine.size(), end - at - kConstantLine.size());
        at = end + 1;
        std::string_view fields[4];
        std::size_t count = 0;
        std::size_t position = 0;
        // Splits on spaces and skips empty pieces, so runs of spaces count as one separator;
        // fields after the fourth are ignored.
        while (count < 4 && position < line.size()) {
            const std::size_t space = line.find(' ', position);
            const std::size_t stop = space == std::string_view::npos ? line.size() : space;
            if (stop > position) {
                fields[count++] = line.substr(position, stop - position);
            }
            position = stop + 1;
        }
        long long first = -1;
        long long registerCount = -1;
        // A bad line is skipped, and the table goes on with the next line.
        if (count < 4 || fields[0].size() > kMaxConstantName || (fields[1] != "c" && fields[1] != "s") ||
            std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), first).ec != std::errc{} ||
            std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), registerCount).ec != std::errc{} ||
            first < 0 || registerCount < 1) {
            continue;
        }
        ShaderConstantEntry entry;
        entry.name = std::string(fields[0]);
        entry.sampler = fields[1] == "s";
        // For example, a vertex "c" entry with first 250 and count 8 reaches 258, which is past
        // 256, so it is dropped; sampler entries are bounded at 16 instead.
        const long long limit = entry.sampler ? 16 : registers;
        if (first + registerCount > limit) {
            continue;
        }
        entry.first = static_cast<UINT>(first);
        entry.count = static_cast<UINT>(registerCount);
        table.push_back(std::move(entry));
    }
    return table;
}

std::string SamplerUniformName(const std::string& constantName)
{
    std::string name = constantName;
    // Only '$' changes; every other byte is kept as it is.
    for (char& c : name) {
        if (c == '$') {
            c = '_';
        }
    }
    return name;
}

}  // namespace Host
