#pragma once

#include <squirrel.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "host/win32/Win32Types.h"
#include "host/window/WindowPlace.h"

// The process-wide application state that start-up, the window procedure and the game thread
// share. Flags and counters are atomic: the main and the game thread both touch them.
struct AppState {
    static constexpr std::int32_t kLogicalWidth = 1280;
    static constexpr std::int32_t kLogicalHeight = 720;

    HINSTANCE instance = nullptr;
    std::atomic<HWND> window{nullptr};
    std::int32_t logicalWidth = kLogicalWidth;
    std::int32_t logicalHeight = kLogicalHeight;
    // The screen mode in use; full screen may be larger than the logical size.
    std::atomic<std::int32_t> displayWidth{kLogicalWidth};
    std::atomic<std::int32_t> displayHeight{kLogicalHeight};
    // Where the player had the window when it was last a window: the screen-mode switch puts it
    // back there. Written and read by the switch only, render mutex held.
    std::optional<Host::ClientPlace> windowPlace;
    // The desktop refresh rate lies between 59 and 61 Hz.
    std::atomic<bool> vsyncAllowed{true};
    // The present waits for the vertical blank; the game thread then does not wait itself.
    std::atomic<bool> vsyncInUse{true};
    // 60 ticks but 30 frames a second.
    std::atomic<bool> halfRate{false};
    std::atomic<bool> quit{false};
    // The exit code a script asked for when it ended the game (libzan's ExitApp).
    std::atomic<std::int32_t> exitCode{0};
    std::atomic<std::int32_t> frameCounter{0};
    std::atomic<std::int32_t> framesPerSecond{0};
    std::atomic<std::int32_t> tickCounter{0};
    HSQUIRRELVM mainVM = nullptr;
    std::thread gameThread;
    // Held while a frame is drawn and while the screen mode changes.
    std::mutex renderMutex;
    // Taken in shared mode by each tick and by screen-mode changes; nothing takes it
    // exclusively. A tick's SetWindowMode takes it again from the same thread, which a POSIX
    // read lock allows.
    std::shared_mutex sharedLock;
};

// The one application state of the process.
AppState& App();
