#pragma once

#include <string>

namespace Host {

// The clipboard's text in code page 932. False when the clipboard cannot be read (no video
// system) or holds no text; text is then empty.
bool GetClipboardText(std::string& text);

}  // namespace Host
