#pragma once

#include <cstddef>
#include <string>

namespace Zan {

// Character steps over code page 932 text, as CharNextA and CharPrevA take them: a lead byte
// and the byte after it are one character, unless the text ends after the lead byte.
std::size_t NextCharacter(const std::string& text, std::size_t at);
std::size_t PreviousCharacter(const std::string& text, std::size_t at);

std::string StrSplit(const std::string& text, int start, int count);
int StrLen(const std::string& text);
bool IsValidFileName(const std::string& name);
std::string StrTrim(const std::string& text);

}  // namespace Zan
