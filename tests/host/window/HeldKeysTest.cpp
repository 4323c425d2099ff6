#include "host/window/HeldKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, bool repeat = false)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event FocusEvent(SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    return event;
}

class HeldKeysTest : public ::testing::Test {
protected:
    std::vector<SDL_Keycode> down_;
    Host::HeldKeys held_{[this] { return down_; }};
};

TEST_F(HeldKeysTest, AKeyHeldWhileTheKeyboardWasAwayWasDownUntilItGoesUp)
{
    // SDL lets go of Enter when the keyboard goes; the server still has it down when it comes back.
    held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN));
    held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN));
    held_.Follow(FocusEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    down_ = {SDLK_RETURN, SDLK_LALT};
    held_.Follow(FocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    const SDL_Event repeatedAsNew = KeyEvent(SDL_KEYDOWN, SDLK_RETURN);
    held_.Follow(repeatedAsNew);
    EXPECT_TRUE(held_.WasDown(repeatedAsNew));

    held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN));
    const SDL_Event pressedAgain = KeyEvent(SDL_KEYDOWN, SDLK_RETURN);
    held_.Follow(pressedAgain);
    EXPECT_FALSE(held_.WasDown(pressedAgain));
}

TEST_F(HeldKeysTest, KeysUpWhenTheKeyboardComesBackAreNewPresses)
{
    held_.Follow(FocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    const SDL_Event press = KeyEvent(SDL_KEYDOWN, SDLK_RETURN);
    held_.Follow(press);
    EXPECT_FALSE(held_.WasDown(press));
    EXPECT_TRUE(held_.WasDown(KeyEvent(SDL_KEYDOWN, SDLK_RETURN, true))) << "a repeat";
    EXPECT_FALSE(held_.WasDown(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
}

}  // namespace
