#include "host/window/HeldKeys.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include <SDL_syswm.h>

#include <initializer_list>

namespace {

constexpr unsigned kAlt = 64;
constexpr unsigned kEnter = 36;

// Feeds events as the window's queue holds them: each X event in an SDL_SYSWMEVENT, and SDL's
// key events after the X event they came from.
class HeldKeysTest : public ::testing::Test {
protected:
    // An X key press and SDL's key-down for it; whether the key was down before.
    bool Press(unsigned code, Time time, bool madeUp = false, bool sdlRepeat = false)
    {
        Server(KeyEvent(KeyPress, code, time, madeUp));
        return SdlKeyDown(sdlRepeat);
    }

    void Release(unsigned code, Time time, bool madeUp = false)
    {
        Server(KeyEvent(KeyRelease, code, time, madeUp));
        SDL_Event up{};
        up.type = SDL_KEYUP;
        EXPECT_FALSE(held_.Follow(up));
    }

    // The window gets the keyboard back with these keys down.
    void FocusBack(std::initializer_list<unsigned> down)
    {
        XEvent focus{};
        focus.type = FocusIn;
        Server(focus);
        XEvent keymap{};
        keymap.type = KeymapNotify;
        for (const unsigned code : down)
            keymap.xkeymap.key_vector[code / 8] = static_cast<char>(keymap.xkeymap.key_vector[code / 8] | (1 << (code % 8)));
        Server(keymap);
    }

    // SDL's own key-ups when it lets go of the keys as the keyboard goes: no X event behind them.
    void SdlLetsGo()
    {
        SDL_Event up{};
        up.type = SDL_KEYUP;
        EXPECT_FALSE(held_.Follow(up));
        EXPECT_FALSE(held_.Follow(up));
        XEvent focus{};
        focus.type = FocusOut;
        Server(focus);
    }

    bool SdlKeyDown(bool repeat)
    {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.repeat = repeat ? 1 : 0;
        return held_.Follow(down);
    }

    void Server(const XEvent& x)
    {
        SDL_SysWMmsg message{};
        message.subsystem = SDL_SYSWM_X11;
        message.msg.x11.event = x;
        SDL_Event event{};
        event.type = SDL_SYSWMEVENT;
        event.syswm.msg = &message;
        EXPECT_FALSE(held_.Follow(event));
    }

    static XEvent KeyEvent(int type, unsigned code, Time time, bool madeUp)
    {
        XEvent x{};
        x.type = type;
        x.xkey.keycode = code;
        x.xkey.time = time;
        x.xkey.send_event = madeUp ? True : False;
        return x;
    }

    Host::HeldKeys held_;
};

// Alt+Enter held while a window manager takes the keyboard: SDL lets go of both and reports the
// server's next repeat as a press, however late the program reads the events.
TEST_F(HeldKeysTest, AKeyHeldWhileTheKeyboardWasAwayRepeatsUntilReallyReleased)
{
    EXPECT_FALSE(Press(kAlt, 100));
    EXPECT_FALSE(Press(kEnter, 110));
    SdlLetsGo();
    FocusBack({kAlt, kEnter});
    EXPECT_TRUE(Press(kEnter, 800)) << "the server's repeat, reported by SDL as a press";
    EXPECT_TRUE(Press(kEnter, 840, false, true));
    Release(kEnter, 900);
    EXPECT_FALSE(Press(kEnter, 1500)) << "pressed again";
}

TEST_F(HeldKeysTest, AKeyLetGoOfWhileTheKeyboardWasAwayIsPressedAfresh)
{
    EXPECT_FALSE(Press(kAlt, 100));
    EXPECT_FALSE(Press(kEnter, 110));
    SdlLetsGo();
    FocusBack({kAlt});
    EXPECT_FALSE(Press(kEnter, 900));
}

// A release another program sends the window leaves the key down in the server, which goes on
// repeating it.
TEST_F(HeldKeysTest, AMadeUpReleaseLetsGoOfNothing)
{
    EXPECT_FALSE(Press(kEnter, 110));
    Release(kEnter, 0, true);
    EXPECT_TRUE(Press(kEnter, 800));
    EXPECT_FALSE(Press(kAlt, 810, true)) << "a made-up press of a key that is up";
    EXPECT_FALSE(Press(kAlt, 820)) << "nor does a made-up press hold it down";
}

// A server without detectable repeats sends a release and a press of one time for each repeat.
TEST_F(HeldKeysTest, AReleaseAndPressOfOneTimeIsARepeat)
{
    EXPECT_FALSE(Press(kEnter, 110));
    Release(kEnter, 770);
    EXPECT_TRUE(Press(kEnter, 770));
    Release(kEnter, 900);
    EXPECT_FALSE(Press(kEnter, 1200));
}

// Other video drivers give no X events, and SDL's key-downs it makes itself have none behind
// them: SDL's own repeat mark says it.
TEST_F(HeldKeysTest, WithoutAServerEventSdlsRepeatMarkSaysIt)
{
    EXPECT_FALSE(SdlKeyDown(false));
    EXPECT_TRUE(SdlKeyDown(true));
    EXPECT_FALSE(Press(kEnter, 110));
    EXPECT_FALSE(SdlKeyDown(false));
}

}  // namespace
