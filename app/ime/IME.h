#pragma once

#include "host/ime/ImmApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace GX4 {

// The script's text line: typed text, cursor and the input method's composition, fed by a
// message hook on the window's thread while input is active.
class IME {
public:
    IME() = default;
    ~IME();
    IME(const IME&) = delete;
    IME& operator=(const IME&) = delete;

    void Init(HWND window);
    // allowedCharacters: when not null and not empty, the only bytes typing may insert.
    void Begin(const char* allowedCharacters, bool imeAllowed);
    void Stop();
    void End();

    void GetState(std::string& text, std::string& composition, std::vector<std::uint8_t>& attributes,
                  std::int32_t& cursor);
    void SetText(const std::string& text);
    void SetCursor(std::int32_t position);
    bool IsFinished() const { return finished_; }
    bool IsActive() const { return hook_ != nullptr; }

    // One message of the window's thread; true when it was handled (and is to be swallowed).
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK_HookProc(int code, WPARAM wParam, LPARAM lParam);

    void InsertCharacter(char byte);
    void CursorLeft();
    void CursorRight();
    void DeleteAtCursor();
    void UpdateComposition();
    void TakeResultString();
    void SetCursorLocked(std::int32_t position);

    HWND window_ = nullptr;
    HHOOK hook_ = nullptr;
    HIMC inputContext_ = nullptr;
    HWND imeWindow_ = nullptr;
    std::string text_;
    std::string composition_;
    std::vector<std::uint8_t> attributes_;
    std::string allowedCharacters_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> imeAllowed_{true};
    std::int32_t cursor_ = 0;
    mutable std::mutex lock_;
};

}  // namespace GX4
