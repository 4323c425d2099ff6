/*
 * Implements the IMM and hook calls over SDL: an HIMC is the address of the window's InputContext,
 * cast back by FromHandle, and an HWND is the SDL_Window pointer itself. Hooks live in one
 * process-wide list guarded by gHookMutex. RunGetMessageHooks calls only the newest hook, and each
 * hook reaches the one installed before it through CallNextHookEx.
 */
#include "host/ime/ImmApi.h"

#include "host/ime/InputContext.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Hook {
    HHOOK handle;
    HOOKPROC proc;
};

std::mutex gHookMutex;
std::vector<Hook> gHooks;  // newest last
// Handles are counted from 1, so none equals the null handle that SetWindowsHookExA returns on
// failure, and a removed handle is not handed out again.
std::uintptr_t gNextHook = 1;

HIMC ToHandle(Host::InputContext* context) { return reinterpret_cast<HIMC>(context); }
Host::InputContext* FromHandle(HIMC context) { return reinterpret_cast<Host::InputContext*>(context); }

}  // namespace

HIMC ImmGetContext(HWND window)
{
    // Compositions of any length then arrive whole, in one editing event each.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // A null window gets a null context; any other window gets its context, made on first use.
    return window == nullptr ? nullptr : ToHandle(&Host::InputContextOf(window));
}

BOOL ImmReleaseContext(HWND, HIMC context) { return context != nullptr; }

HWND ImmGetDefaultIMEWnd(HWND window) { return window; }

BOOL ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form)
{
    if (context == nullptr || form == nullptr)
        return 0;
    // The exclusion rectangle tells the input method where not to put its candidate list.
    SDL_Rect area{form->rcArea.left, form->rcArea.top, form->rcArea.right - form->rcArea.left,
                  form->rcArea.bottom - form->rcArea.top};
    SDL_SetTextInputRect(&area);
    return 1;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open)
{
    if (context == nullptr)
        return 0;
    FromHandle(context)->SetOpen(open != 0);
    return 1;
}

BOOL ImmGetOpenStatus(HIMC context) { return context != nullptr && FromHandle(context)->IsOpen(); }

LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bufferBytes)
{
    if (context == nullptr)
        return -1;
    const std::string bytes = FromHandle(context)->CompositionString(index);
    // Example: a 6-byte composition with bufferBytes 4 copies 4 bytes and returns 6. No terminator
    // is written, so callers size their buffer from a first call with a null buffer.
    if (buffer != nullptr && bufferBytes > 0)
        std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), bufferBytes));
    return static_cast<LONG>(bytes.size());
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (window == nullptr || rect == nullptr)
        return 0;
    SDL_Window* sdlWindow = reinterpret_cast<SDL_Window*>(window);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    SDL_GetWindowSize(sdlWindow, &w, &h);
    *rect = RECT{x, y, x + w, y + h};
    return 1;
}

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, void*, DWORD)
{
    if (idHook != WH_GETMESSAGE || proc == nullptr)
        return nullptr;
    std::lock_guard lock(gHookMutex);
    const HHOOK handle = reinterpret_cast<HHOOK>(gNextHook++);
    gHooks.push_back({handle, proc});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    std::lock_guard lock(gHookMutex);
    const auto it = std::find_if(gHooks.begin(), gHooks.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == gHooks.end())
        return 0;
    gHooks.erase(it);
    return 1;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    // The lock is released before the next hook runs, so that hook may call CallNextHookEx or
    // UnhookWindowsHookEx without blocking on the non-recursive mutex. The next hook is the one
    // before this in the list, installed earlier; the oldest hook, or an unknown handle, gets 0.
    HOOKPROC next = nullptr;
    {
        std::lock_guard lock(gHookMutex);
        const auto it = std::find_if(gHooks.begin(), gHooks.end(), [&](const Hook& h) { return h.handle == hook; });
        if (it != gHooks.end() && it != gHooks.begin())
            next = std::prev(it)->proc;
    }
    return next != nullptr ? next(code, wParam, lParam) : 0;
}

namespace Host {

void RunGetMessageHooks(MSG& message)
{
    // The newest procedure is called outside the lock, and older ones run only if it forwards.
    // With no hooks, the message passes unchanged.
    HOOKPROC newest = nullptr;
    {
        std::lock_guard lock(gHookMutex);
        if (!gHooks.empty())
            newest = gHooks.back().proc;
    }
    if (newest != nullptr)
        newest(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&message));
}

}  // namespace Host
