// input-dump: opens a window, polls the input object once a tick (60 a second) and prints the
// state of the keyboard, the mouse and every pad, so that a person can check a real device.
// Usage: input-dump [--ticks N]   (runs until the window is closed when N is not given)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/window/Messages.h"
#include "host/window/Window.h"
#include "platform/input/Input.h"
#include "tools/usage/ToolUsage.h"

namespace {

// 16667 µs is about 1/60 s, giving the 60 ticks a second.
constexpr auto kTick = std::chrono::microseconds(16667);
constexpr int kAxisCodes = 6;  // X, Y, Z, X rotation, Y rotation, Z rotation
// Axes are asked for by codes 256 to 261, one per entry of the axis list above.
constexpr int kFirstAxisCode = 256;

// Set by the window procedure and read at the head of the main loop, so closing the window ends
// the run at the next tick.
bool quitRequested = false;

// Only WM_DESTROY is handled here; every other message goes to the default procedure.
LRESULT DumpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        quitRequested = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Prints one line for the keyboard and mouse, then one line per pad, all polled from the state
// read by the latest Update.
void PrintTick(long tick, GX4::IInput& input) {
    std::string keys;
    // Every one of the 256 key codes is polled and the pressed ones are listed by number.
    for (int key = 0; key < 256; ++key) {
        if (input.IsKeyDown(static_cast<BYTE>(key))) {
            keys += " " + std::to_string(key);
        }
    }
    const DIMOUSESTATE2* mouse = input.GetCursorPosition(nullptr);
    std::printf("tick %ld keyboard [%s ] mouse %d %d %d buttons ", tick, keys.c_str(), mouse->lX, mouse->lY,
                mouse->lZ);
    // One digit per mouse button, 1 when its byte is nonzero.
    for (BYTE button : mouse->rgbButtons) {
        std::printf("%c", button != 0 ? '1' : '0');
    }
    std::printf("\n");
    for (int index = 0; index < input.GetDeviceCount(); ++index) {
        const auto pad = static_cast<BYTE>(index);
        const DIJOYSTATE* state = input.GetDeviceState(pad);
        std::printf("  pad %d \"%s\" axes", index, input.GetDeviceName(index).c_str());
        for (int axis = 0; axis < kAxisCodes; ++axis) {
            std::printf(" %+.3f", input.GetAxisValue(state, kFirstAxisCode + axis));
        }
        std::printf(" hat %u buttons", state->rgdwPOV[0]);
        // At most 32 buttons are listed, even when the pad reports more.
        for (std::uint32_t button = 0; button < input.GetButtonCount(pad) && button < 32; ++button) {
            if (input.IsButtonDown(state, static_cast<std::int32_t>(button))) {
                std::printf(" %u", button);
            }
        }
        std::printf("\n");
    }
    // Flushing each tick makes the output appear at once when stdout is a pipe or file.
    std::fflush(stdout);
}

}  // namespace

constexpr const char* kUsage =
    "usage: input-dump [--ticks N]\n"
    "Opens a window, polls the input object once a tick and prints the state of the keyboard,\n"
    "the mouse and every pad; runs N ticks, or until the window is closed when N is not given.\n";

int main(int argc, char** argv) {
    if (Tools::AsksForHelp(argc, argv))
        return Tools::PrintHelp(kUsage);
    // -1 means no limit; "--ticks 0", or text strtol cannot read, gives 0 and the loop runs no
    // ticks.
    long ticks = -1;
    for (int i = 1; i < argc; ++i) {
        // --ticks without a following value, or any other word, prints usage and exits with code
        // 2.
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            ticks = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = &DumpWindowProc;
    windowClass.lpszClassName = "input-dump";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA("input-dump", "input-dump", 320, 120);
    if (window == nullptr) {
        std::fprintf(stderr, "input-dump: no window\n");
        return 1;
    }
    ShowWindow(window, SW_SHOWDEFAULT);

    auto input = GX4::CreateInput();
    // On failure the window is released before returning, since the normal cleanup at the end is
    // not reached.
    if (!input->Initialize(window, nullptr)) {
        std::fprintf(stderr, "input-dump: no input devices\n");
        Host::ReleaseWindow(window);
        return 1;
    }
    std::printf("pads: %d\n", input->GetDeviceCount());

    // Advancing next by a fixed step and sleeping until it keeps the schedule from drifting with
    // the time spent printing; after a slow tick, sleep_until returns at once and later ticks
    // catch up.
    auto next = std::chrono::steady_clock::now();
    for (long tick = 0; !quitRequested && (ticks < 0 || tick < ticks); ++tick) {
        MSG message;
        // All pending messages are drained each tick so that WM_DESTROY reaches the window
        // procedure.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        // Update comes before PrintTick so each printed line shows this tick's state.
        input->Update();
        PrintTick(tick, *input);
        next += kTick;
        std::this_thread::sleep_until(next);
    }
    // Input is finalized before the window it was initialized with is released.
    input->Finalize();
    Host::ReleaseWindow(window);
    return 0;
}
