#include "host/window/HeldKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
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

SDL_Event WindowEvent(SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    return event;
}

class HeldKeysTest : public ::testing::Test {
protected:
    // Enter and Alt go down, then a window manager takes the keyboard for a moment: SDL lets go
    // of both just before the focus loss.
    void LoseTheKeyboardWhileAltEnterIsDown()
    {
        down_ = {SDLK_LALT, SDLK_RETURN};
        EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_LALT)));
        EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
        EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
        EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_LALT)));
        EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)));
    }

    std::vector<SDL_Keycode> down_;
    std::vector<SDL_Keycode> waiting_;
    Host::HeldKeys held_{[this] { return down_; },
                         [this](SDL_Keycode key) { return std::find(waiting_.begin(), waiting_.end(), key) != waiting_.end(); }};
};

TEST_F(HeldKeysTest, TheFirstKeyDownOfAKeyHeldThroughAFocusLossWasDown)
{
    LoseTheKeyboardWhileAltEnterIsDown();
    EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
    EXPECT_TRUE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN))) << "the server's repeat, reported as a press";
    EXPECT_TRUE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN, true))) << "SDL's own repeat";
    // Read once Enter is down again: the new press's key-down waits behind the key-up.
    waiting_ = {SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
    waiting_ = {};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN))) << "pressed again";
}

TEST_F(HeldKeysTest, AKeyHeldOverThatGoesUpUnseenIsPressedAfresh)
{
    LoseTheKeyboardWhileAltEnterIsDown();
    EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
    // Enter goes up before any repeat: SDL, which let go of it already, reports nothing.
    down_ = {SDLK_LALT};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_LALT)));
    down_ = {SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
}

TEST_F(HeldKeysTest, ARepeatStillOnItsWayWhenTheKeyIsUpWasDown)
{
    LoseTheKeyboardWhileAltEnterIsDown();
    EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
    down_ = {};
    waiting_ = {SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_LALT)));
    EXPECT_TRUE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
}

TEST_F(HeldKeysTest, AKeyUpAsTheKeyboardComesBackWithItsRepeatOnTheWayWasDown)
{
    LoseTheKeyboardWhileAltEnterIsDown();
    down_ = {};
    waiting_ = {SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
    EXPECT_TRUE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
}

TEST_F(HeldKeysTest, KeysUpWhenTheKeyboardWentAreNotHeldOver)
{
    // Enter went up for real before the keyboard went, and is down again as it comes back.
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_k)));
    EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)));
    down_ = {SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
}

// A focus loss shorter than SDL waits to report one: SDL lets go of the keys when the keyboard
// comes back, with no focus event at all, and presses Alt again itself.
TEST_F(HeldKeysTest, AKeyLetGoOfWhileTheKeyboardStillHoldsItWasDown)
{
    down_ = {SDLK_LALT, SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_LALT)));
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_LALT)));
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
    EXPECT_TRUE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_LALT))) << "Alt pressed again by SDL";
    EXPECT_TRUE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN))) << "the server's repeat, reported as a press";
    down_ = {SDLK_LALT};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
    down_ = {SDLK_LALT, SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN))) << "pressed again";
}

// A key-up read late, when the key is already down again for a new press: the press's key-down
// waits behind it, and the press is one.
TEST_F(HeldKeysTest, AKeyUpReadAfterTheNextPressIsARelease)
{
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
    down_ = {SDLK_RETURN};
    waiting_ = {SDLK_RETURN};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYUP, SDLK_RETURN)));
    waiting_ = {};
    EXPECT_FALSE(held_.Follow(KeyEvent(SDL_KEYDOWN, SDLK_RETURN)));
}

}  // namespace
