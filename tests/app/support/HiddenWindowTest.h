#pragma once

#include "host/win32/Win32Types.h"
#include "host/window/HeldKeys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

// A test with a hidden SDL window of its own: video starts once per suite on the offscreen
// driver, each test opens the window in SetUp and closes it when its own objects are gone.
class HiddenWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void OpenWindow()
    {
        sdlWindow_ = SDL_CreateWindow("ime", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(sdlWindow_, nullptr) << SDL_GetError();
        window_ = reinterpret_cast<HWND>(sdlWindow_);
    }
    // The window is SDL's own, not the host's, so what the host's message retrieval kept with it
    // goes here, as Host::ReleaseWindow lets it go for the host's windows.
    void CloseWindow()
    {
        Host::ForgetHeldKeys(sdlWindow_);
        SDL_DestroyWindow(sdlWindow_);
    }

    SDL_Window* sdlWindow_ = nullptr;
    HWND window_ = nullptr;
};
