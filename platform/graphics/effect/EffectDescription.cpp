/*
 * Parses the line-based text form of an effect into an EffectDescription. The text is split into
 * lines, and the first line must be the exact signature. Each later non-blank line is a parameter,
 * sampler, technique, pass or source record, chosen by its first word; any unknown or malformed
 * line fails the whole parse. Source blocks are kept by name and, once every line is read, placed
 * into the passes that name them, so a source may come before or after its use. A final check
 * rejects duplicate names, and samplers or passes that refer to names that do not exist.
 */
#include "platform/graphics/effect/EffectDescription.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

namespace GX4::D3D9Effect {

namespace {

constexpr std::string_view kSignature = "vireo effect 1";
// The largest array size a parameter may declare, as in float4[256].
constexpr UINT kMaxArrayElements = 256;
// Sampler stages 0 to 15 are accepted.
constexpr UINT kSamplerStages = 16;

// Only spaces and tabs separate words. Runs of them collapse, and leading or trailing ones give no
// empty word, so "  a\t b " gives a and b.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

bool ParseUnsigned(std::string_view text, UINT& value)
{
    // from_chars rejects a sign, empty text and values beyond UINT, and the end check rejects
    // trailing text, so 12x and -1 both fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseType(std::string_view word, ParameterDescription& parameter)
{
    // float4x4[2] splits into base float4x4 and 2 elements. Without a bracket, substr(0, npos)
    // keeps the whole word and elements stays 0, meaning a single value.
    const std::size_t bracket = word.find('[');
    std::string_view base = word.substr(0, bracket);
    if (bracket != std::string_view::npos) {
        // The bracket must close the word and hold 1 to 256; float[] fails because its empty count
        // does not parse.
        if (word.back() != ']' ||
            !ParseUnsigned(word.substr(bracket + 1, word.size() - bracket - 2), parameter.elements) ||
            parameter.elements == 0 || parameter.elements > kMaxArrayElements) {
            return false;
        }
    }
    static const std::pair<std::string_view, ParameterType> kTypes[] = {
        {"float", ParameterType::Float},       {"float2", ParameterType::Float2},
        {"float3", ParameterType::Float3},     {"float4", ParameterType::Float4},
        {"float4x4", ParameterType::Float4x4}, {"texture", ParameterType::Texture},
    };
    for (const auto& [name, type] : kTypes) {
        if (base == name) {
            parameter.type = type;
            // A texture may not be an array.
            return !(type == ParameterType::Texture && parameter.elements != 0);
        }
    }
    return false;
}

// parameter <type> <name> [: <semantic>] [shared]
bool ParseParameter(const std::vector<std::string_view>& words, EffectDescription& effect)
{
    if (words.size() < 3) {
        return false;
    }
    ParameterDescription parameter;
    if (!ParseType(words[1], parameter)) {
        return false;
    }
    parameter.name = words[2];
    std::size_t at = 3;
    // The colon must be its own word. A lone colon with nothing after it is left unread and fails
    // the end check.
    if (at + 1 < words.size() && words[at] == ":") {
        parameter.semantic = words[at + 1];
        at += 2;
    }
    // shared may follow with or without a semantic, but nothing may come after it.
    if (at < words.size() && words[at] == "shared") {
        parameter.shared = true;
        ++at;
    }
    if (at != words.size()) {
        return false;
    }
    effect.parameters.push_back(std::move(parameter));
    return true;
}

bool ParseSamplerState(std::string_view word, SamplerDescription& sampler)
{
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view key = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    static const std::pair<std::string_view, D3DSAMPLERSTATETYPE> kFilterStates[] = {
        {"MagFilter", D3DSAMP_MAGFILTER}, {"MinFilter", D3DSAMP_MINFILTER}, {"MipFilter", D3DSAMP_MIPFILTER}};
    static const std::pair<std::string_view, DWORD> kFilters[] = {
        {"NONE", D3DTEXF_NONE}, {"POINT", D3DTEXF_POINT}, {"LINEAR", D3DTEXF_LINEAR}};
    static const std::pair<std::string_view, D3DSAMPLERSTATETYPE> kAddressStates[] = {
        {"AddressU", D3DSAMP_ADDRESSU}, {"AddressV", D3DSAMP_ADDRESSV}};
    static const std::pair<std::string_view, DWORD> kAddresses[] = {{"WRAP", D3DTADDRESS_WRAP},
                                                                   {"MIRROR", D3DTADDRESS_MIRROR},
                                                                   {"CLAMP", D3DTADDRESS_CLAMP},
                                                                   {"BORDER", D3DTADDRESS_BORDER}};
    // A key is paired only with values of its own kind: MinFilter=LINEAR is accepted,
    // AddressU=LINEAR is not, and an unknown key or value fails the sampler line. A state given
    // twice is kept twice and set in that order.
    auto pick = [&](const auto& states, const auto& values) {
        for (const auto& [stateName, state] : states) {
            if (stateName != key) {
                continue;
            }
            for (const auto& [valueName, number] : values) {
                if (valueName == value) {
                    sampler.states.emplace_back(state, number);
                    return true;
                }
            }
        }
        return false;
    };
    return pick(kFilterStates, kFilters) || pick(kAddressStates, kAddresses);
}

// sampler <name> <stage> <texture> [State=VALUE ...]
bool ParseSampler(const std::vector<std::string_view>& words, EffectDescription& effect)
{
    if (words.size() < 4) {
        return false;
    }
    SamplerDescription sampler;
    sampler.name = words[1];
    // The stage must parse and be below 16. The texture name is checked against the parameters
    // only after the whole text is read.
    if (!ParseUnsigned(words[2], sampler.stage) || sampler.stage >= kSamplerStages) {
        return false;
    }
    sampler.texture = words[3];
    for (std::size_t i = 4; i < words.size(); ++i) {
        if (!ParseSamplerState(words[i], sampler)) {
            return false;
        }
    }
    effect.samplers.push_back(std::move(sampler));
    return true;
}

// pass <name> <vertex source> <fragment source> [sampler ...]; after a technique line.
bool ParsePass(const std::vector<std::string_view>& words, EffectDescription& effect)
{
    // A pass belongs to the most recent technique line, so a pass before any technique fails. Its
    // two source words are names here; the parse replaces them with the source bodies later.
    if (words.size() < 4 || effect.techniques.empty()) {
        return false;
    }
    PassDescription pass;
    pass.name = words[1];
    pass.vertexSource = words[2];
    pass.fragmentSource = words[3];
    for (std::size_t i = 4; i < words.size(); ++i) {
        pass.samplers.emplace_back(words[i]);
    }
    effect.techniques.back().passes.push_back(std::move(pass));
    return true;
}

template <class Records>
bool NamesAreUnique(const Records& records)
{
    // Compares every pair of names. An empty list or a single record counts as unique.
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            if (records[i].name == records[j].name) {
                return false;
            }
        }
    }
    return true;
}

// Every name a sampler or pass refers to exists; sources were resolved by the caller.
bool IsConsistent(const EffectDescription& effect)
{
    if (!NamesAreUnique(effect.parameters) || !NamesAreUnique(effect.samplers) ||
        !NamesAreUnique(effect.techniques)) {
        return false;
    }
    for (const SamplerDescription& sampler : effect.samplers) {
        const auto texture = std::find_if(effect.parameters.begin(), effect.parameters.end(),
                                          [&](const ParameterDescription& p) { return p.name == sampler.texture; });
        // A sampler's texture must name a parameter of texture type; naming a float4 parameter
        // fails.
        if (texture == effect.parameters.end() || texture->type != ParameterType::Texture) {
            return false;
        }
    }
    for (const TechniqueDescription& technique : effect.techniques) {
        // Pass names need only be unique within their own technique; two techniques may each have
        // a pass of the same name.
        if (!NamesAreUnique(technique.passes)) {
            return false;
        }
        for (const PassDescription& pass : technique.passes) {
            for (const std::string& name : pass.samplers) {
                if (std::none_of(effect.samplers.begin(), effect.samplers.end(),
                                 [&](const SamplerDescription& s) { return s.name == name; })) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

UINT ParameterDescription::FloatCount() const
{
    UINT perElement = 0;
    switch (type) {
    case ParameterType::Float: perElement = 1; break;
    case ParameterType::Float2: perElement = 2; break;
    case ParameterType::Float3: perElement = 3; break;
    case ParameterType::Float4: perElement = 4; break;
    case ParameterType::Float4x4: perElement = 16; break;
    case ParameterType::Texture: perElement = 0; break;
    }
    // The floats per element times the element count, where 0 elements means one: float4x4[2]
    // gives 32, float3 gives 3 and texture gives 0.
    return perElement * std::max<UINT>(elements, 1);
}

std::optional<EffectDescription> ParseEffectDescription(const void* data, std::size_t length)
{
    // Null data fails at once; an embedded NUL byte fails as well.
    if (!data) {
        return std::nullopt;
    }
    const std::string_view text(static_cast<const char*>(data), length);
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::string_view> lines;
    // A final newline starts no empty last line, because the loop stops once at reaches the end. A
    // trailing CR is removed, so CRLF text reads the same.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        at = end + 1;
    }
    // The signature line must match exactly, with no leading or trailing spaces.
    if (lines.empty() || lines[0] != kSignature) {
        return std::nullopt;
    }

    EffectDescription effect;
    std::map<std::string, std::string, std::less<>> sources;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> words = Words(lines[i]);
        // Blank and whitespace-only lines are skipped.
        if (words.empty()) {
            continue;
        }
        const std::string_view keyword = words[0];
        bool parsed = false;
        if (keyword == "parameter") {
            parsed = ParseParameter(words, effect);
        } else if (keyword == "sampler") {
            parsed = ParseSampler(words, effect);
        } else if (keyword == "technique") {
            parsed = words.size() == 2;
            if (parsed) {
                effect.techniques.push_back(TechniqueDescription{std::string(words[1]), {}});
            }
        } else if (keyword == "pass") {
            parsed = ParsePass(words, effect);
        } else if (keyword == "source" && words.size() == 2) {
            std::string body;
            std::size_t j = i + 1;
            // Body lines are copied whole, not split into words, each followed by a newline, up to
            // a line that is exactly end. An end with spaces around it does not close the block.
            for (; j < lines.size() && lines[j] != "end"; ++j) {
                body.append(lines[j]).push_back('\n');
            }
            // Fails when no end line follows, or when an earlier source already used the name.
            parsed = j < lines.size() && sources.emplace(std::string(words[1]), std::move(body)).second;
            // Parsing resumes after the end line, since the loop's ++i steps past it.
            i = j;
        }
        if (!parsed) {
            return std::nullopt;
        }
    }
    // Passes carry their sources from here on.
    for (TechniqueDescription& technique : effect.techniques) {
        for (PassDescription& pass : technique.passes) {
            // One source may serve several passes; a name missing from the sources fails the
            // parse.
            const auto vertex = sources.find(pass.vertexSource);
            const auto fragment = sources.find(pass.fragmentSource);
            if (vertex == sources.end() || fragment == sources.end()) {
                return std::nullopt;
            }
            pass.vertexSource = vertex->second;
            pass.fragmentSource = fragment->second;
        }
    }
    // Duplicate names and dangling references are caught only here, after every line is read, so a
    // sampler may be declared before its texture parameter.
    if (!IsConsistent(effect)) {
        return std::nullopt;
    }
    return effect;
}

}  // namespace GX4::D3D9Effect
