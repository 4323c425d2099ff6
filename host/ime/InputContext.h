#pragma once

#include "host/win32/Win32Types.h"

#include <mutex>
#include <string>

namespace Host {

// What the input method has delivered for one window: its composition and result strings in
// code page 932. SDL gives no composition attributes; every composed byte reports 0 ("input").
class InputContext {
public:
    void SetOpen(bool open);
    bool IsOpen() const;

    void SetComposition(std::string cp932);
    void SetResult(std::string cp932);
    bool IsComposing() const;

    // The string of one GCS_* index (attributes: one byte per composition byte).
    std::string CompositionString(DWORD index) const;

private:
    mutable std::mutex mutex_;
    bool open_ = true;
    std::string composition_;
    std::string result_;
};

// The context of a live window, made on first use; lives as long as the process. Each window
// has its own, even one made where a destroyed window was.
InputContext& InputContextOf(HWND window);

}  // namespace Host
