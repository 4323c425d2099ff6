#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Host {

// Code page 932 <-> UTF-8, only at OS boundaries (window title, message boxes, clipboard,
// user name, IME text, file names on disk, font rasterising). Characters that have no
// counterpart become '?'; invalid input never throws.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Strict forms for names read from data files: nullopt when any character has no counterpart
// (or the input is malformed), so a caller can treat the name as missing instead of guessing.
std::optional<std::string> Utf16ToCp932(std::u16string_view utf16);
std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932);

// Strict form for names that go to the disk: nullopt when a byte or pair has no character, so
// the name stays unmatched instead of becoming another file's name.
std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932);

// Strict form for names the system gives (a listing, a watcher's event): nullopt unless every
// character has a code-page-932 spelling that converts back to the very same bytes, so a name
// handed to a script always opens the file it came from.
std::optional<std::string> Utf8ToCp932Exact(std::string_view utf8);

}  // namespace Host
