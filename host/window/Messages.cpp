/*
 * Win32 message retrieval and dispatch over the SDL event queue. PostQuitMessage and PostMessageA
 * push events of two SDL user types registered on first use. NextMessage is the one retrieval
 * path: it runs calls queued for the window thread and turns quit and posted events back into
 * messages. For other events it feeds the held-key tracker, lets hooks swallow the event, and
 * converts the rest with EventToMessage. SendMessageA runs the window procedure through
 * RunOnWindowThread.
 */
#include "host/window/Messages.h"

#include "host/ime/ImeEventTranslator.h"
#include "host/window/EventWait.h"
#include "host/window/EventMessages.h"
#include "host/window/HeldKeys.h"
#include "host/window/Window.h"
#include "host/window/WindowThreadCall.h"

#include <SDL.h>

#include <mutex>

namespace {

// Bit 30 of a key message's lParam: the key was down before the message.
constexpr LPARAM kKeyWasDown = 0x40000000;

std::once_flag gQuitEventOnce;
// Stays -1 until registered; SDL_RegisterEvents also returns -1 when it has no event numbers left.
Uint32 gQuitEventType = static_cast<Uint32>(-1);

std::once_flag gPostedEventOnce;
Uint32 gPostedEventType = static_cast<Uint32>(-1);

Uint32 QuitEventType()
{
    // call_once makes registration race-free, since any thread may post or quit.
    std::call_once(gQuitEventOnce, [] { gQuitEventType = SDL_RegisterEvents(1); });
    return gQuitEventType;
}

// A posted message: code is the message, data1 and data2 the parameters, windowID the window.
Uint32 PostedEventType()
{
    std::call_once(gPostedEventOnce, [] { gPostedEventType = SDL_RegisterEvents(1); });
    return gPostedEventType;
}

}  // namespace

bool PostedMessageQueued(UINT filterMin, UINT filterMax)
{
    // Looks at no more than the first 64 posted events; SDL_PEEKEVENT leaves them all queued.
    SDL_Event events[64];
    const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, PostedEventType(), PostedEventType());
    for (int i = 0; i < count; ++i) {
        const UINT message = static_cast<UINT>(events[i].user.code);
        if (message >= filterMin && message <= filterMax)
            return true;
    }
    return false;
}

namespace {

bool PostedMessageWaiting(UINT filterMin, UINT filterMax)
{
    // Unlike PostedMessageQueued, first reads the window system's events into the queue.
    SDL_PumpEvents();
    return PostedMessageQueued(filterMin, filterMax);
}

// Takes the next event that is a message for the window; false when none is waiting (block =
// false). Window-thread calls run here, as sent messages do inside message retrieval.
bool NextMessage(MSG& message, HWND window, bool block)
{
    SDL_Event event;
    for (;;) {
        const int got = block ? Host::WaitForEvent(&event) : SDL_PollEvent(&event);
        if (got == 0)
            return false;
        // A window-thread call is consumed here and never becomes a message.
        if (Host::DispatchWindowThreadCall(event))
            continue;
        if (event.type == QuitEventType()) {
            // WM_QUIT has no window and carries the exit code in wParam.
            message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(event.user.code), 0};
            return true;
        }
        if (event.type == PostedEventType()) {
            message = MSG{window, static_cast<UINT>(event.user.code), reinterpret_cast<WPARAM>(event.user.data1),
                          reinterpret_cast<LPARAM>(event.user.data2)};
            return true;
        }
        // Follow sees each event before the hooks do, so the held-key state also follows events
        // the hooks swallow.
        Host::HeldKeys* held = Host::HeldKeysOf(reinterpret_cast<SDL_Window*>(window));
        const bool wasDown = held != nullptr && held->Follow(event);
        if (window != nullptr && Host::FilterEventThroughHooks(window, event))
            continue;
        if (Host::EventToMessage(event, window, message)) {
            // Adds the key-was-down bit even when SDL did not mark the key-down as a repeat.
            if (wasDown)
                message.lParam |= kKeyWasDown;
            return true;
        }
    }
}

// The window a message filter refers to; GetMessage with a null filter means the main window.
HWND MessageWindow(HWND window)
{
    return window != nullptr ? window : Host::MainWindow();
}

}  // namespace

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (removeFlags & PM_REMOVE)
        return message != nullptr && NextMessage(*message, MessageWindow(window), false);
    if (filterMin != 0 || filterMax != 0)
        return PostedMessageWaiting(filterMin, filterMax);
    SDL_PumpEvents();
    // Counts any queued event, including ones that would never become a message.
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

BOOL GetMessageA(MSG* message, HWND window, UINT, UINT)
{
    MSG local;
    if (!NextMessage(local, MessageWindow(window), true))
        local = MSG{nullptr, WM_QUIT, 0, 0};  // the event queue is gone
    if (message != nullptr)
        *message = local;
    // Both a real WM_QUIT and the one made for a vanished queue end the caller's loop.
    return local.message != WM_QUIT;
}

BOOL TranslateMessage(const MSG*)
{
    return 0;  // characters come through the text-input path instead
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message == nullptr)
        return 0;
    const WNDPROC proc = GetWindowProc(message->hwnd);
    return proc != nullptr ? proc(message->hwnd, message->message, message->wParam, message->lParam)
                           : 0;
}

BOOL WaitMessage()
{
    // With a null event the event stays queued for the next retrieval.
    return Host::WaitForEvent(nullptr);
}

void PostQuitMessage(int exitCode)
{
    SDL_Event event{};
    event.type = QuitEventType();
    event.user.code = exitCode;
    SDL_PushEvent(&event);
}

// The window is not recorded: NextMessage addresses the message to whichever window it was asked
// for.
BOOL PostMessageA(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    SDL_Event event{};
    event.type = PostedEventType();
    event.user.code = static_cast<Sint32>(message);
    event.user.data1 = reinterpret_cast<void*>(wParam);
    event.user.data2 = reinterpret_cast<void*>(lParam);
    return SDL_PushEvent(&event) == 1;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC proc = GetWindowProc(window);
    if (proc == nullptr)
        return 0;
    LRESULT result = 0;
    Host::RunOnWindowThread([&] { result = proc(window, message, wParam, lParam); });
    return result;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 goes through the window procedure at each step: WM_SYSCOMMAND with SC_CLOSE, then
        // WM_CLOSE, then DestroyWindow, unless the procedure handles a step itself.
        if (wParam == VK_F4)
            return SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE)
            return SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}
