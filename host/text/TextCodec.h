#pragma once

#include <string>
#include <string_view>

namespace Host {

// Code page 932 <-> UTF-8, only at OS boundaries (window title, message boxes, clipboard,
// user name, IME text, file names on disk, font rasterising). Characters that have no
// counterpart become '?'; invalid input never throws.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

}  // namespace Host
