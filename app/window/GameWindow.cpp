/*
 * Sets up the game's one main window and its message loop. CreateGameWindow fills the application
 * state, creates and shows the window, then stops on a second running instance or a start from an
 * optical drive, moves the current directory to the executable's folder and closes the window's
 * IME. GameWndProc swallows most input messages, defers Alt+Enter to a window-mode switch at the
 * game thread's next tick, lets Alt+F4 through and blocks the screensaver and monitor power-off.
 * PumpMessages blocks on the queue until WM_QUIT, flagging the window thread as pumping around the
 * loop.
 */
#include "app/window/GameWindow.h"

#include "app/game/AppState.h"
#include "app/window/ToggleWindowMode.h"
#include "host/ime/ImmApi.h"
#include "host/os/ModulePath.h"
#include "host/os/SingleInstanceLock.h"
#include "host/text/TextCodec.h"
#include "host/window/MessageBox.h"
#include "host/window/WindowThreadCall.h"

#include <optional>
#include <string>

namespace {

constexpr char kWindowTitle[] = "Vireo";
// A private message that GameWndProc swallows.
constexpr UINT kActiveStateMessage = WM_USER + 101;
// Bit 30 of a key message's lParam: the key was already down (an automatic repeat).
constexpr LPARAM kKeyWasDown = 0x40000000;

// The texts are converted to CP932 for the ANSI message box calls.
std::string AlreadyRunningText()
{
    return Host::Utf8ToCp932("ゲームが既に起動しています。");
}

std::string InstallRequiredText()
{
    return Host::Utf8ToCp932(
        "本ソフトウェアの起動にはインストール作業が必要です。\n"
        "詳しくは製品に付属のドキュメントをお読みください。");
}

std::string InstallRequiredCaption()
{
    return Host::Utf8ToCp932("HDDから起動して下さい");
}

std::string FolderOf(const std::string& path)
{
    // Only '/' separates folders: "C:/Game/run.exe" gives "C:/Game", and a path without '/' gives
    // an empty folder, which skips the drive test and the directory change.
    const auto separator = path.find_last_of('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

bool CreateGameWindow(HINSTANCE instance, int showCommand)
{
    AppState& app = App();
    app.instance = instance;
    // Set before the window is created, which uses this size.
    app.logicalWidth = AppState::kLogicalWidth;
    app.logicalHeight = AppState::kLogicalHeight;

    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = GameWndProc;
    windowClass.lpszClassName = kWindowClassName;
    if (!RegisterClassExA(&windowClass))
        return false;
    HWND window = CreateWindowExA(kWindowClassName, kWindowTitle, app.logicalWidth, app.logicalHeight);
    if (window == nullptr)
        return false;
    app.window = window;

    ShowWindow(window, showCommand);
    UpdateWindow(window);

    // Held for the life of the process, never given back.
    static std::optional<Host::SingleInstanceLock> instanceLock;
    instanceLock.emplace(kWindowClassName);
    if (instanceLock->HeldByAnother()) {
        // The window is shown by now, so the message box has a parent.
        MessageBoxA(window, AlreadyRunningText().c_str(), "Error", MB_ICONERROR);
        return false;
    }

    const std::string folder = FolderOf(GetModuleFilePath());
    if (!folder.empty() && GetDriveTypeA(folder.c_str()) == DRIVE_CDROM) {
        MessageBoxA(nullptr, InstallRequiredText().c_str(), InstallRequiredCaption().c_str(), MB_ICONERROR);
        return false;
    }

    if (!folder.empty())
        SetCurrentDirectoryA(folder.c_str());

    // The IME starts closed, so key presses are not turned into composition.
    HIMC context = ImmGetContext(window);
    ImmSetOpenStatus(context, 0);
    ImmReleaseContext(window, context);
    return true;
}

LRESULT GameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN) {
            // One press, one switch: a held key's repeats would flip the mode back and forth.
            // The switch touches the scripts: the game thread runs it at its next tick.
            if ((lParam & kKeyWasDown) == 0)
                RequestToggleWindowMode();
            return 0;
        }
        // Alt+F4 goes to default handling, which closes the window; every other Alt key is
        // swallowed.
        if (wParam == VK_F4)
            return DefWindowProcA(window, message, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // Returning 1 without default handling keeps the screensaver and monitor power-off from
        // starting.
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            return 1;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CREATE:
    // These are answered with 0 and get no default handling.
    case WM_QUIT:
    case WM_KEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEMOVE:
    case WM_IME_NOTIFY:
    case kActiveStateMessage:
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int PumpMessages()
{
    Host::SetWindowThreadPumping(true);
    MSG message;
    for (;;) {
        // Peeking first and calling GetMessage only when a message is waiting lets WM_QUIT end the
        // loop; WaitMessage sleeps until one arrives.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&message, nullptr, 0, 0))
                break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            WaitMessage();
        }
    }
    Host::SetWindowThreadPumping(false);
    // 0 regardless of the quit message's code.
    return 0;
}
