#include "host/d3d9/ShaderCode.h"

#include <cstring>
#include <sstream>

#include "host/d3d9/D3DXShader.h"

namespace Host {

namespace {
constexpr std::string_view kConstantLine = "//@const ";
constexpr std::size_t kMaxConstantName = 255;
}  // namespace

std::vector<DWORD> MakeShaderCode(DWORD version, const std::string& text)
{
    if (text.size() > kMaxShaderCodeText || std::memchr(text.data(), '\0', text.size())) {
        return {};
    }
    const DWORD textWords = static_cast<DWORD>((text.size() + 4) / 4);  // at least one terminating zero
    std::vector<DWORD> code;
    code.push_back(version);
    code.push_back(kShaderCodeTag);
    code.push_back(static_cast<DWORD>(text.size()));
    code.resize(3 + textWords, 0);
    std::memcpy(code.data() + 3, text.data(), text.size());
    code.push_back(kShaderCodeEnd);
    return code;
}

bool ReadShaderCode(const DWORD* code, DWORD& version, std::string& text)
{
    if (!code || code[1] != kShaderCodeTag || code[2] > kMaxShaderCodeText) {
        return false;
    }
    const DWORD length = code[2];
    const DWORD words = (length + 4) / 4;
    const char* bytes = reinterpret_cast<const char*>(code + 3);
    if (std::memchr(bytes, '\0', words * 4) != bytes + length || code[3 + words] != kShaderCodeEnd) {
        return false;
    }
    version = code[0];
    text.assign(bytes, length);
    return true;
}

std::vector<ShaderConstantEntry> ReadConstantTable(const std::string& text, DWORD version)
{
    const UINT registers = (version & 0xFFFF0000u) == 0xFFFE0000u ? kVertexShaderRegisters : kPixelShaderRegisters;
    std::vector<ShaderConstantEntry> table;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.substr(0, kConstantLine.size()) != kConstantLine) {
            continue;
        }
        std::istringstream fields{std::string(line.substr(kConstantLine.size()))};
        ShaderConstantEntry entry;
        std::string set;
        long long first = -1;
        long long count = -1;
        if (!(fields >> entry.name >> set >> first >> count) || entry.name.size() > kMaxConstantName ||
            (set != "c" && set != "s") || first < 0 || count < 1) {
            continue;
        }
        entry.sampler = set == "s";
        const long long limit = entry.sampler ? 16 : registers;
        if (first + count > limit) {
            continue;
        }
        entry.first = static_cast<UINT>(first);
        entry.count = static_cast<UINT>(count);
        table.push_back(std::move(entry));
    }
    return table;
}

}  // namespace Host
