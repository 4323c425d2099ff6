#pragma once

// Finding and keeping the faces of host/gdi. Callers hold FaceLock() around every call and
// around every use of a face.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <mutex>
#include <string>

namespace Host::Gdi {

std::mutex& FaceLock();

struct ResolvedFace {
    FT_Face face = nullptr;
    // The weight asked for a bold face the family does not have.
    bool embolden = false;
    // A face AddFontMemResourceEx installed.
    bool isPrivate = false;
    // The face stands in for another one (the default gothic face or an unknown name): its cell
    // is its em, as the face it replaces has it.
    bool standIn = false;
    std::string family;
};

// Private faces first (by any family name), then fontconfig; unknown names and the default
// gothic names give IPAGothic. face is null when nothing could be opened.
ResolvedFace ResolveFace(const std::string& nameCp932, bool bold);

// A face fontconfig offers for a character the face of family lacks (its own substitutes for the
// family first); null when no installed face has the character.
FT_Face FallbackFace(const std::string& familyUtf8, char32_t character, bool bold);

// Registers every face of the bytes (copied); the number of faces read.
int AddMemoryFaces(const void* bytes, std::size_t size);

}  // namespace Host::Gdi
