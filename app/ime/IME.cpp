/*
 * Edits a single line of text through a message hook. Init binds an object to a window and its
 * input context. Begin installs a WH_GETMESSAGE hook whose callback finds the object through
 * gWindowMap and calls HandleMessage. Stop removes the hook, and End also releases the context and
 * the map entry. Edits change text_ and cursor_ under lock_ and step over a two-byte character by
 * its lead byte. IME composition is copied into composition_ and attributes_, and its result is
 * inserted at the cursor; GetState copies everything out under the same lock.
 */
#include "app/ime/IME.h"

#include "host/text/Cp932.h"

#include <map>

namespace GX4 {
namespace {

// The hook receives only a message: it finds the object through the message's window.
std::mutex gWindowMapMutex;
// End erases an entry only if it still points at that object, so a later Init for the same window
// keeps its registration.
std::map<HWND, IME*> gWindowMap;

// Value given to WM_IME_SETCONTEXT messages the hook removes, so the window does not receive them
// under that message.
constexpr UINT kUnhandledSetContext = 0x0280;

bool IsLead(char byte) { return Host::IsCp932LeadByte(static_cast<unsigned char>(byte)); }

}  // namespace

IME::~IME()
{
    End();
}

void IME::Init(HWND window)
{
    window_ = window;
    {
        std::lock_guard lock(gWindowMapMutex);
        gWindowMap[window] = this;
    }
    inputContext_ = ImmGetContext(window);
    imeWindow_ = ImmGetDefaultIMEWnd(window);
    RECT outer;
    if (GetWindowRect(window, &outer)) {
        CANDIDATEFORM form;
        form.dwIndex = 0;
        form.dwStyle = CFS_EXCLUDE;
        form.rcArea = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
        ImmSetCandidateWindow(inputContext_, &form);
    }
}

void IME::Begin(const char* allowedCharacters, bool imeAllowed)
{
    // Begin while a hook is installed does nothing, and the running edit keeps its settings.
    if (hook_ != nullptr)
        return;
    imeAllowed_ = imeAllowed;
    // When the IME is not allowed it is closed now, and HandleMessage closes it again whenever its
    // open status changes.
    if (!imeAllowed)
        ImmSetOpenStatus(inputContext_, 0);
    // A null or empty allowedCharacters lets every byte through InsertCharacter.
    if (allowedCharacters != nullptr)
        allowedCharacters_ = allowedCharacters;
    else
        allowedCharacters_.clear();
    {
        std::lock_guard lock(lock_);
        composition_.clear();
        finished_ = false;
    }
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, &IME::CALLBACK_HookProc, nullptr, 0);
}

void IME::Stop()
{
    if (hook_ == nullptr)
        return;
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    ImmSetOpenStatus(inputContext_, 0);
}

void IME::End()
{
    // End before Init, or a second time, does nothing.
    if (window_ == nullptr)
        return;
    Stop();
    ImmReleaseContext(window_, inputContext_);
    inputContext_ = nullptr;
    std::lock_guard lock(gWindowMapMutex);
    const auto it = gWindowMap.find(window_);
    if (it != gWindowMap.end() && it->second == this)
        gWindowMap.erase(it);
    window_ = nullptr;
}

void IME::GetState(std::string& text, std::string& composition, std::vector<std::uint8_t>& attributes,
                   std::int32_t& cursor)
{
    std::lock_guard lock(lock_);
    text = text_;
    composition = composition_;
    attributes = attributes_;
    cursor = cursor_;
}

void IME::SetText(const std::string& text)
{
    std::lock_guard lock(lock_);
    text_ = text;
    // Clamps the existing cursor into the new text.
    SetCursorLocked(cursor_);
}

void IME::SetCursor(std::int32_t position)
{
    std::lock_guard lock(lock_);
    SetCursorLocked(position);
}

void IME::SetCursorLocked(std::int32_t position)
{
    const auto length = static_cast<std::int32_t>(text_.size());
    // With text of 'a' followed by one two-byte character (length 3), position 2 lies after the
    // lead byte, so it moves back to 1.
    if (position > length)
        position = length;
    else if (position <= 0)
        position = 0;
    else if (IsLead(text_[static_cast<std::size_t>(position - 1)]))
        position -= 1;  // never split a character
    cursor_ = position;
}

LRESULT IME::CALLBACK_HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    auto* message = reinterpret_cast<MSG*>(lParam);
    IME* ime = nullptr;
    {
        std::lock_guard lock(gWindowMapMutex);
        const auto it = gWindowMap.find(message->hwnd);
        if (it == gWindowMap.end())
            return 0;
        ime = it->second;
    }
    // Only messages being removed from the queue are handled, so a message that is peeked and left
    // there is not handled twice. A handled message becomes WM_NULL.
    if (code >= 0 && code != 3 && wParam == PM_REMOVE) {
        if (message->message == WM_IME_SETCONTEXT)
            message->message = kUnhandledSetContext;
        else if (ime->HandleMessage(message->message, message->wParam, message->lParam))
            message->message = WM_NULL;
    }
    return CallNextHookEx(ime->hook_, code, wParam, lParam);
}

bool IME::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_BACK: {
            // Backspace is a step left followed by a delete, so a two-byte character before the
            // cursor goes whole. At the start, the key is swallowed without an edit.
            bool atStart;
            {
                std::lock_guard lock(lock_);
                atStart = cursor_ == 0;
            }
            if (!atStart) {
                CursorLeft();
                DeleteAtCursor();
            }
            return true;
        }
        case VK_DELETE:
            DeleteAtCursor();
            return true;
        case VK_RETURN:
            finished_ = true;
            return true;
        case VK_LEFT:
            CursorLeft();
            return true;
        case VK_RIGHT:
            CursorRight();
            return true;
        default:
            return false;
        }
    case WM_CHAR:
        // Backspace and tab characters are dropped, because backspace was already handled as a
        // key.
        if (wParam == 8 || wParam == 9)
            return true;
        // Carriage return ends the edit but still reaches the window; escape ends it and is
        // swallowed.
        if (wParam == 13) {
            finished_ = true;
            return false;
        }
        if (wParam == 27) {
            finished_ = true;
            return true;
        }
        InsertCharacter(static_cast<char>(wParam & 0xFF));
        return true;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
        if ((static_cast<DWORD>(lParam) & GCS_COMPSTR) != 0)
            UpdateComposition();
        return true;
    case WM_IME_ENDCOMPOSITION:
        TakeResultString();
        return true;
    case WM_IME_NOTIFY:
        // Notices from IMN_CLOSESTATUSWINDOW through IMN_OPENCANDIDATE are swallowed.
        if (wParam >= IMN_CLOSESTATUSWINDOW && wParam <= IMN_OPENCANDIDATE)
            return true;
        if (wParam == IMN_SETOPENSTATUS) {
            if (!imeAllowed_)
                ImmSetOpenStatus(inputContext_, 0);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void IME::InsertCharacter(char byte)
{
    std::lock_guard lock(lock_);
    // Typed bytes are dropped while a composition is open; its result arrives through
    // TakeResultString.
    if (!composition_.empty())
        return;
    if (!allowedCharacters_.empty() && allowedCharacters_.find(byte) == std::string::npos)
        return;
    text_.insert(static_cast<std::size_t>(cursor_), 1, byte);
    cursor_ += 1;
}

void IME::CursorLeft()
{
    std::lock_guard lock(lock_);
    // A cursor below 2 goes to 0. Otherwise it steps back two when the byte two before is a lead:
    // cursor 3 in 'a', lead, trail goes to 1.
    if (cursor_ < 2 || text_.size() < 2)
        cursor_ = 0;
    else if (IsLead(text_[static_cast<std::size_t>(cursor_ - 2)]))
        cursor_ -= 2;
    else
        cursor_ -= 1;
}

void IME::CursorRight()
{
    std::lock_guard lock(lock_);
    const auto length = static_cast<std::int32_t>(text_.size());
    if (cursor_ < length)
        cursor_ += IsLead(text_[static_cast<std::size_t>(cursor_)]) ? 2 : 1;
    else
        cursor_ = length;
    // A lone lead byte at the end must not carry the cursor past the text.
    if (cursor_ > length)
        cursor_ = length;
}

void IME::DeleteAtCursor()
{
    std::lock_guard lock(lock_);
    const auto length = static_cast<std::int32_t>(text_.size());
    // Nothing happens at or past the end. A lead byte takes its trail byte with it, and erase
    // removes only one byte when a lone lead ends the text.
    if (cursor_ < 0 || cursor_ >= length)
        return;
    const std::size_t count = IsLead(text_[static_cast<std::size_t>(cursor_)]) ? 2 : 1;
    text_.erase(static_cast<std::size_t>(cursor_), count);
}

void IME::UpdateComposition()
{
    const LONG readingLength = ImmGetCompositionStringA(inputContext_, GCS_RESULTREADSTR, nullptr, 0);
    const LONG compositionLength = ImmGetCompositionStringA(inputContext_, GCS_COMPSTR, nullptr, 0);
    // When either length is positive, any result string is inserted and the old composition
    // cleared before the new one is read.
    if (readingLength > 0 || compositionLength > 0)
        TakeResultString();

    std::lock_guard lock(lock_);
    const LONG n = ImmGetCompositionStringA(inputContext_, GCS_COMPSTR, nullptr, 0);
    // A negative length is an error, and the copy is skipped.
    if (n < 0)
        return;
    const auto size = static_cast<std::size_t>(n);
    // attributes_ never shrinks; only its first size bytes belong to this composition.
    if (attributes_.size() < size)
        attributes_.resize(size);
    composition_.assign(size, '\0');
    ImmGetCompositionStringA(inputContext_, GCS_COMPSTR, composition_.data(), static_cast<DWORD>(size));
    std::string attributeBytes(size, '\0');
    ImmGetCompositionStringA(inputContext_, GCS_COMPATTR, attributeBytes.data(), static_cast<DWORD>(size));
    for (std::size_t i = 0; i < size; ++i)
        attributes_[i] = static_cast<std::uint8_t>(attributeBytes[i]);
}

void IME::TakeResultString()
{
    std::lock_guard lock(lock_);
    const LONG n = ImmGetCompositionStringA(inputContext_, GCS_RESULTSTR, nullptr, 0);
    if (n > 0) {
        std::string result(static_cast<std::size_t>(n), '\0');
        ImmGetCompositionStringA(inputContext_, GCS_RESULTSTR, result.data(), static_cast<DWORD>(n));
        // The cursor is capped at the text length before inserting and ends after the inserted
        // bytes, so cursor 2 with a 4-byte result gives 6.
        const auto at = static_cast<std::size_t>(std::min<std::int32_t>(cursor_, static_cast<std::int32_t>(text_.size())));
        text_.insert(at, result);
        cursor_ = static_cast<std::int32_t>(at) + n;
    }
    composition_.clear();
}

}  // namespace GX4
