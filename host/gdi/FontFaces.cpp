/*
 * Resolves face names to FreeType faces that are kept for the run. Private fonts loaded from
 * memory come first, then fontconfig matches on the system, and a fixed family is used when
 * neither gives the named face. All lookups share one lazily built state whose maps cache each
 * answer, failures included. Names arrive in code page 932 and are compared as UTF-8 with ASCII
 * folded to lower case. FallbackFace finds a face for a single character.
 */
#include "host/gdi/FontFaces.h"

#include "host/text/TextCodec.h"

#include <fontconfig/fontconfig.h>
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace Host::Gdi {
namespace {

constexpr char kDefaultFamily[] = "IPAGothic";
// Name ids of the family names in a face's name table: family and typographic family.
constexpr FT_UShort kFamilyNameIds[] = {TT_NAME_ID_FONT_FAMILY, TT_NAME_ID_TYPOGRAPHIC_FAMILY};

// "Abc Def" and "ABC def" both give "abc def", so lookups ignore ASCII case.
std::string Folded(std::string utf8)
{
    // Only ASCII letters fold; bytes of longer UTF-8 sequences are all 0x80 or above.
    for (char& c : utf8)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return utf8;
}

// A face opened from private font bytes: bold comes from its own style flags, and family is the
// first name FamilyNames gave it, reported whatever name found it.
struct MemoryFace {
    FT_Face face;
    bool bold;
    std::string family;
};

struct Faces {
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    // Bytes of private fonts; FreeType reads them for as long as their faces live (the run).
    std::vector<std::unique_ptr<std::vector<unsigned char>>> memoryFiles;
    // Keyed by each folded family name a private face carries; one face may sit under several
    // keys.
    std::map<std::string, std::vector<MemoryFace>> memoryFaces;
    // Null entries remember files that failed to open, so they are not tried again.
    std::map<std::pair<std::string, int>, FT_Face> fileFaces;
    std::map<std::pair<std::string, bool>, ResolvedFace> resolved;
    std::map<std::tuple<std::string, char32_t, bool>, FT_Face> fallbacks;

    Faces()
    {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
        fontconfigReady = FcInit() == FcTrue;
    }
    ~Faces()
    {
        // Faces and the library go with the process; fontconfig keeps its own caches.
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

Faces& State()
{
    static Faces faces;
    return faces;
}

// The family names of a face's name table, in UTF-8 (names with no code page 932 form are
// left out: no face name given in that code page could ask for them).
std::vector<std::string> FamilyNames(FT_Face face)
{
    std::vector<std::string> names;
    if (face->family_name != nullptr)
        names.emplace_back(face->family_name);
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0)
            continue;
        if (std::find(std::begin(kFamilyNameIds), std::end(kFamilyNameIds), name.name_id) == std::end(kFamilyNameIds))
            continue;
        if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
            std::u16string utf16;
            // These strings are big-endian UTF-16; each pair of bytes builds one unit and an odd
            // last byte is dropped.
            for (FT_UInt at = 0; at + 1 < name.string_len; at += 2)
                utf16 += static_cast<char16_t>((name.string[at] << 8) | name.string[at + 1]);
            if (auto cp932 = Host::Utf16ToCp932(utf16))
                names.push_back(Host::Cp932ToUtf8(*cp932));
        } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
            std::string ascii(reinterpret_cast<const char*>(name.string), name.string_len);
            // A zero byte, or where char is signed any byte of 0x80 or more, leaves the name out.
            if (std::all_of(ascii.begin(), ascii.end(), [](char c) { return c > 0; }))
                names.push_back(ascii);
        }
    }
    return names;
}

FT_Face OpenFileFace(Faces& faces, const std::string& file, int index)
{
    const auto key = std::make_pair(file, index);
    const auto found = faces.fileFaces.find(key);
    if (found != faces.fileFaces.end())
        return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(faces.library, file.c_str(), index, &face) != 0)
        face = nullptr;
    faces.fileFaces[key] = face;
    return face;
}

// fontconfig's best match for a family and weight (upright), and for a character when one is
// given; null when there is none. The caller destroys it.
FcPattern* BestMatch(const std::string& familyUtf8, bool bold, char32_t character = 0)
{
    FcPattern* pattern = FcPatternCreate();
    // A character search also asks for scalable faces that hold it, so any family can answer.
    if (character != 0) {
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, character);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult outcome = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
    FcPatternDestroy(pattern);
    return match;
}

ResolvedFace MatchFontconfig(Faces& faces, const std::string& familyUtf8, bool bold, bool requireFamily)
{
    ResolvedFace result;
    if (!faces.fontconfigReady)
        return result;
    FcPattern* match = BestMatch(familyUtf8, bold);
    if (match == nullptr)
        return result;
    // fontconfig returns its closest font even for an unknown family, so requireFamily checks the
    // asked name against every family the match lists, folded; result.family is the first one
    // listed.
    bool familyMatches = false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (i == 0)
            result.family = reinterpret_cast<const char*>(family);
        if (Folded(reinterpret_cast<const char*>(family)) == Folded(familyUtf8))
            familyMatches = true;
    }
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if ((familyMatches || !requireFamily) && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        result.face = OpenFileFace(faces, reinterpret_cast<const char*>(file), index);
        // The face's own style decides: fontconfig may report a synthesised weight.
        result.embolden = bold && result.face != nullptr && (result.face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    }
    FcPatternDestroy(match);
    // Without a face the family is cleared, so a result names a family only when it has a face.
    if (result.face == nullptr)
        result.family.clear();
    return result;
}

}  // namespace

// One process-wide lock; the lookups below read and fill the shared maps without taking it
// themselves.
std::mutex& FaceLock()
{
    static std::mutex lock;
    return lock;
}

ResolvedFace ResolveFace(const std::string& nameCp932, bool bold)
{
    Faces& faces = State();
    // With no FreeType every name gives an empty result, and nothing is cached.
    if (faces.library == nullptr)
        return ResolvedFace();
    const std::string key = Folded(Host::Cp932ToUtf8(nameCp932));

    // Private faces are checked before the cache, so fonts added after a name was resolved take it
    // over. Asked bold with only a regular face, the first is taken with embolden set; asked
    // regular with only a bold one, it is used as it is.
    const auto memory = faces.memoryFaces.find(key);
    if (memory != faces.memoryFaces.end() && !memory->second.empty()) {
        const std::vector<MemoryFace>& candidates = memory->second;
        const auto same = std::find_if(candidates.begin(), candidates.end(),
                                       [bold](const MemoryFace& face) { return face.bold == bold; });
        const MemoryFace& chosen = same != candidates.end() ? *same : candidates.front();
        ResolvedFace face;
        face.face = chosen.face;
        face.embolden = bold && !chosen.bold;
        face.isPrivate = true;
        face.family = chosen.family;
        return face;
    }

    const auto cached = faces.resolved.find(std::make_pair(key, bold));
    if (cached != faces.resolved.end())
        return cached->second;
    // The default Japanese gothic face of the system and any name fontconfig does not know.
    static const std::string kGothicNames[] = {Folded(Host::Cp932ToUtf8("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e")),
                                               "ms gothic"};
    ResolvedFace result;
    // These names and an empty one skip the first search and go straight to kDefaultFamily.
    if (std::find(std::begin(kGothicNames), std::end(kGothicNames), key) == std::end(kGothicNames) && !key.empty())
        result = MatchFontconfig(faces, Host::Cp932ToUtf8(nameCp932), bold, true);
    // When the named family has no face, kDefaultFamily is matched with any family accepted, and
    // standIn is set even if that too finds nothing.
    if (result.face == nullptr) {
        result = MatchFontconfig(faces, kDefaultFamily, bold, false);
        result.standIn = true;
    }
    // Cached by folded name and weight, so later calls repeat this result without asking
    // fontconfig.
    faces.resolved[std::make_pair(key, bold)] = result;
    return result;
}

FT_Face FallbackFace(const std::string& familyUtf8, char32_t character, bool bold)
{
    Faces& faces = State();
    if (faces.library == nullptr || !faces.fontconfigReady)
        return nullptr;
    const auto key = std::make_tuple(familyUtf8, character, bold);
    const auto cached = faces.fallbacks.find(key);
    if (cached != faces.fallbacks.end())
        return cached->second;
    FcPattern* match = BestMatch(familyUtf8, bold, character);
    FT_Face face = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        face = OpenFileFace(faces, reinterpret_cast<const char*>(file), index);
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    // The best match is only a face that comes closest: it must hold the character itself.
    if (face != nullptr && (!FT_IS_SCALABLE(face) || FT_Get_Char_Index(face, character) == 0))
        face = nullptr;
    // A null answer is cached too, so a character no face holds is searched for only once per
    // family, character and weight.
    faces.fallbacks[key] = face;
    return face;
}

int AddMemoryFaces(const void* bytes, std::size_t size)
{
    Faces& faces = State();
    if (faces.library == nullptr || bytes == nullptr || size == 0 || size > 0x7FFFFFFF)
        return 0;
    // FreeType reads a memory face from these bytes for as long as the face lives, so they are
    // copied and kept in memoryFiles.
    auto file = std::make_unique<std::vector<unsigned char>>(static_cast<const unsigned char*>(bytes),
                                                             static_cast<const unsigned char*>(bytes) + size);
    int added = 0;
    // Starts at 1 and is reset from each opened face's num_faces: a collection of 3 faces loads
    // indexes 0, 1 and 2. The first index that fails to open ends the loop, and the faces before
    // it stay.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(faces.library, file->data(), static_cast<FT_Long>(file->size()), index, &face) != 0)
            break;
        count = face->num_faces;
        const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        const std::vector<std::string> names = FamilyNames(face);
        // A name that appears twice adds the face twice under one key; lookups take the first fit,
        // so repeats change nothing.
        for (const std::string& name : names) {
            std::vector<MemoryFace>& list = faces.memoryFaces[Folded(name)];
            list.push_back(MemoryFace{face, bold, names.front()});
        }
        ++added;
    }
    // Bytes that gave no face are dropped here.
    if (added > 0)
        faces.memoryFiles.push_back(std::move(file));
    return added;
}

}  // namespace Host::Gdi
