/*
 * Tests the window-thread machinery on SDL's event queue with no display, the test thread acting
 * as window thread. While pumping is on, Host::RunOnWindowThread from another thread runs its
 * function on the thread that hands events to Host::DispatchWindowThreadCall, and calls still in
 * flight return once pumping is switched off. SendMessageA from another thread runs the procedure
 * on the thread looping in GetMessageA, and Host::EventToMessage turns key and quit events into
 * messages and refuses others.
 */
#include "host/window/EventMessages.h"
#include "host/window/Messages.h"
#include "host/window/Window.h"
#include "host/window/WindowThreadCall.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The event queue without any display; the test's thread is the window thread.
class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override
    {
        // Switched off before SDL_Quit so no later call waits for a pump that no longer runs.
        Host::SetWindowThreadPumping(false);
        SDL_Quit();
    }

    // Pumps calls that other threads make until done is set.
    static void PumpUntil(const std::atomic<bool>& done)
    {
        // The 5 ms timeout rechecks done even when no event comes, so the loop ends soon after the
        // caller finishes.
        while (!done) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 5) == 1)
                Host::DispatchWindowThreadCall(event);
        }
    }
};

TEST_F(WindowMessagesTest, CallsFromOtherThreadsRunOnThePumpingThread)
{
    // On before the caller starts, so its call goes through the queue to this thread.
    Host::SetWindowThreadPumping(true);
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread caller([&] {
        Host::RunOnWindowThread([&] { ranOn = std::this_thread::get_id(); });
        // Set only after the call has returned, so the pump keeps dispatching until the function
        // has run; ranOn is read after the join.
        done = true;
    });
    PumpUntil(done);
    caller.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(WindowMessagesTest, CallsInFlightWhenThePumpStopsStillReturn)
{
    Host::SetWindowThreadPumping(true);
    std::atomic<int> runs{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            while (!stop)
                Host::RunOnWindowThread([&] { ++runs; });
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 1) == 1)
            Host::DispatchWindowThreadCall(event);
    }
    Host::SetWindowThreadPumping(false);  // callers now run their calls themselves
    // stop follows the switch, so callers keep calling across it; the joins would hang if a
    // waiting call never returned.
    stop = true;
    for (auto& caller : callers)
        caller.join();
    EXPECT_GT(runs, 0);
}

LRESULT RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    // Returning message plus wParam lets the sender see which message and value arrived: WM_USER
    // with 5 gives WM_USER+5.
    return static_cast<LRESULT>(message + wParam);
}

TEST_F(WindowMessagesTest, SendMessageFromAnotherThreadRunsTheProcedureOnTheWindowThread)
{
    WNDCLASSEXA windowClass;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "test";
    ASSERT_TRUE(RegisterClassExA(&windowClass));
    HWND window = reinterpret_cast<HWND>(&windowClass);  // stands for a window of the class

    Host::SetWindowThreadPumping(true);
    std::atomic<bool> done{false};
    LRESULT result = 0;
    // The second send's WM_DESTROY makes the procedure post the quit message that ends the loop
    // below.
    std::thread sender([&] {
        result = SendMessageA(window, WM_USER, 5, 0);
        SendMessageA(window, WM_DESTROY, 0, 0);
        done = true;
    });
    MSG message;
    // The destroy message posts the quit message, which ends retrieval.
    while (GetMessageA(&message, window, 0, 0))
        DispatchMessageA(&message);
    sender.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, static_cast<LRESULT>(WM_USER + 5));
    // The loop stopped because GetMessageA retrieved WM_QUIT, left in message.
    EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(WindowMessagesTest, EventsBecomeWindowMessages)
{
    struct Case {
        SDL_EventType type;
        SDL_Keycode key;
        Uint16 modifiers;
        UINT message;
        WPARAM wParam;
    };
    // Alt with Enter or F4, and F10 alone, become WM_SYSKEYDOWN; a left Alt release becomes
    // WM_SYSKEYUP with VK_MENU; 'a' gives the virtual key 'A'; SDL_QUIT becomes WM_CLOSE with
    // wParam 0.
    const Case cases[] = {
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, WM_SYSKEYDOWN, VK_RETURN},
        {SDL_KEYDOWN, SDLK_F4, KMOD_RALT, WM_SYSKEYDOWN, VK_F4},
        {SDL_KEYDOWN, SDLK_F10, KMOD_NONE, WM_SYSKEYDOWN, VK_F10},
        {SDL_KEYUP, SDLK_LALT, KMOD_NONE, WM_SYSKEYUP, VK_MENU},
        {SDL_KEYDOWN, SDLK_a, KMOD_NONE, WM_KEYDOWN, 'A'},
        {SDL_KEYUP, SDLK_RETURN, KMOD_NONE, WM_KEYUP, VK_RETURN},
        {SDL_QUIT, 0, KMOD_NONE, WM_CLOSE, 0},
    };
    // Any non-null value serves; each message must carry it back in hwnd.
    HWND window = reinterpret_cast<HWND>(0x1);
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = c.type;
        event.key.keysym.sym = c.key;
        event.key.keysym.mod = c.modifiers;
        MSG message;
        ASSERT_TRUE(Host::EventToMessage(event, window, message)) << c.key;
        EXPECT_EQ(message.message, c.message) << c.key;
        EXPECT_EQ(message.wParam, c.wParam) << c.key;
        EXPECT_EQ(message.hwnd, window);
    }
    SDL_Event other{};
    other.type = SDL_JOYAXISMOTION;
    MSG message;
    // A joystick axis event has no message, so conversion reports false.
    EXPECT_FALSE(Host::EventToMessage(other, window, message));
}

}  // namespace
