// The IME script functions over a window's event queue: SDL text and editing events pushed as
// the desktop sends them, taken by the program's own message retrieval.

#include "app/system/System.h"
#include "tests/app/support/HiddenWindowTest.h"
#include "host/window/Messages.h"
#include "tests/app/support/OrreryMachine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "にほん" and "日本" in UTF-8 and in code page 932.
const char* kNihonKanaUtf8 = "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93";
const char* kNihonUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::string kNihonKana932 = "\x82\xC9\x82\xD9\x82\xF1";
const std::string kNihon932 = "\x93\xFA\x96\x7B";

class ImeFunctionsTest : public HiddenWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        // The game's window starts with the input method closed.
        const HIMC context = ImmGetContext(window_);
        ImmSetOpenStatus(context, 0);
        ImmReleaseContext(window_, context);
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
        system_->InitIME(window_);
    }
    void TearDown() override
    {
        system_->Release();
        CloseWindow();
    }

    // Queues a text or editing event and lets the window take every waiting message.
    void Push(Uint32 type, const char* utf8)
    {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_TEXTINPUT) {
            event.text.windowID = SDL_GetWindowID(sdlWindow_);
            std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        } else {
            event.edit.windowID = SDL_GetWindowID(sdlWindow_);
            std::strncpy(event.edit.text, utf8, sizeof event.edit.text - 1);
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        MSG message;
        for (int taken = 0; PeekMessageA(&message, window_, 0, 0, PM_REMOVE); ++taken)
            ASSERT_LT(taken, 1000) << "the window's queue never empties";
    }
    void Type(const char* utf8) { Push(SDL_TEXTINPUT, utf8); }
    void Compose(const char* utf8) { Push(SDL_TEXTEDITING, utf8); }

    std::string State(const char* slot)
    {
        machine_.Run("state <- {}; orrery.GetIMEState(state);");
        const Sqrat::Object value = machine_.Evaluate(std::string("state.") + slot);
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<not a string>";
    }
    std::string Text(const std::string& expression)
    {
        const Sqrat::Object value = machine_.Evaluate("(" + expression + ").tostring()");
        return value.GetType() == OT_STRING ? value.Cast<std::string>() : "<error>";
    }

    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
};

TEST_F(ImeFunctionsTest, BeginAndEndAlternateAnyNumberOfTimes)
{
    std::string expected;
    for (const char* typed : {"name", "chat", "more"}) {
        SCOPED_TRACE(typed);
        machine_.Run("orrery.BeginIME();");
        Type(typed);
        expected += typed;
        EXPECT_EQ(State("text"), expected);
        machine_.Run("orrery.EndIME();");
        Type("x");  // not taken while input is stopped
        EXPECT_EQ(State("text"), expected);
    }
}

// The window starts with the input method closed; the desktop's first composition opens it
// unless the script does not allow it.
TEST_F(ImeFunctionsTest, CompositionsAreFollowedUnlessTheInputMethodIsNotAllowed)
{
    machine_.Run("orrery.BeginIME(true); orrery.SetIMEText(\"ab\"); orrery.SetIMECursor(1);");
    Compose(kNihonKanaUtf8);
    EXPECT_EQ(State("composition"), kNihonKana932);
    EXPECT_EQ(Text("state.attr.len()"), "6");
    EXPECT_EQ(State("text"), "ab");
    Type(kNihonUtf8);  // the commit
    EXPECT_EQ(State("composition"), "");
    EXPECT_EQ(State("text"), "a" + kNihon932 + "b");
    EXPECT_EQ(Text("state.cursor"), "5");

    // Stopping closes the input method; the next composition opens it again.
    machine_.Run("orrery.EndIME(); orrery.BeginIME(true); orrery.SetIMEText(\"\");");
    Compose(kNihonKanaUtf8);
    EXPECT_EQ(State("composition"), kNihonKana932);
    Compose("");  // cancelled
    EXPECT_EQ(State("composition"), "");
    Type("q");
    EXPECT_EQ(State("text"), "q");

    machine_.Run("orrery.EndIME(); orrery.BeginIME(false); orrery.SetIMEText(\"\");");
    Compose(kNihonKanaUtf8);
    EXPECT_EQ(State("composition"), "");
    Type("ab");
    EXPECT_EQ(State("text"), "ab");
}

}  // namespace
