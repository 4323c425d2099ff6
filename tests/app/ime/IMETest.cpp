#include "app/ime/IME.h"
#include "tests/app/support/HiddenWindowTest.h"
#include "host/ime/ImeEventTranslator.h"
#include "host/ime/ImmApi.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "あ" and "い" in code page 932 and UTF-8.
const std::string kA932 = "\x82\xA0";
const std::string kI932 = "\x82\xA2";
const char* kAUtf8 = "\xE3\x81\x82";
const char* kAIUtf8 = "\xE3\x81\x82\xE3\x81\x84";

class IMETest : public HiddenWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        ime_.Init(window_);
    }
    void TearDown() override
    {
        ime_.End();
        CloseWindow();
    }

    bool Key(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        return Host::FilterEventThroughHooks(window_, event);
    }
    bool Text(const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
        return Host::FilterEventThroughHooks(window_, event);
    }
    bool Editing(const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        std::strncpy(event.edit.text, utf8, sizeof event.edit.text - 1);
        return Host::FilterEventThroughHooks(window_, event);
    }
    std::string TextNow()
    {
        std::string text, composition;
        std::vector<std::uint8_t> attributes;
        std::int32_t cursor = 0;
        ime_.GetState(text, composition, attributes, cursor);
        return text;
    }
    std::int32_t CursorNow()
    {
        std::string text, composition;
        std::vector<std::uint8_t> attributes;
        std::int32_t cursor = 0;
        ime_.GetState(text, composition, attributes, cursor);
        return cursor;
    }

    GX4::IME ime_;
};

// A script of events and the line and cursor expected after each.
struct Step {
    enum Kind { kKey, kText, kEditing } kind;
    SDL_Keycode key;
    const char* text;
    std::string expectedText;
    std::int32_t expectedCursor;
};

TEST_F(IMETest, EventTableOverTwoByteCharacters)
{
    ime_.Begin(nullptr, true);
    const std::vector<Step> steps = {
        {Step::kText, 0, "ab", "ab", 2},
        {Step::kText, 0, kAUtf8, "ab" + kA932, 4},
        {Step::kKey, SDLK_LEFT, nullptr, "ab" + kA932, 2},   // over the two-byte character
        {Step::kKey, SDLK_LEFT, nullptr, "ab" + kA932, 1},
        {Step::kKey, SDLK_RIGHT, nullptr, "ab" + kA932, 2},
        {Step::kKey, SDLK_RIGHT, nullptr, "ab" + kA932, 4},
        {Step::kKey, SDLK_RIGHT, nullptr, "ab" + kA932, 4},  // stays at the end
        {Step::kKey, SDLK_BACKSPACE, nullptr, "ab", 2},     // removes both bytes
        {Step::kKey, SDLK_LEFT, nullptr, "ab", 1},
        {Step::kKey, SDLK_BACKSPACE, nullptr, "b", 0},      // left from below 2 goes to 0
        {Step::kKey, SDLK_BACKSPACE, nullptr, "b", 0},      // nothing at 0, still swallowed
        {Step::kKey, SDLK_DELETE, nullptr, "", 0},
        {Step::kText, 0, "b", "b", 1},
        {Step::kKey, SDLK_LEFT, nullptr, "b", 0},
        {Step::kEditing, 0, kAIUtf8, "b", 0},               // composing: nothing inserted
        {Step::kText, 0, kAIUtf8, kA932 + kI932 + "b", 4},  // commit inserts at the cursor
        {Step::kEditing, 0, kAUtf8, kA932 + kI932 + "b", 4},
        {Step::kEditing, 0, "", kA932 + kI932 + "b", 4},    // cancelled composition
        {Step::kText, 0, "c", kA932 + kI932 + "cb", 5},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        bool swallowed = false;
        if (step.kind == Step::kKey)
            swallowed = Key(step.key);
        else if (step.kind == Step::kText)
            swallowed = Text(step.text);
        else
            swallowed = Editing(step.text);
        EXPECT_TRUE(swallowed) << "step " << i;
        EXPECT_EQ(TextNow(), step.expectedText) << "step " << i;
        EXPECT_EQ(CursorNow(), step.expectedCursor) << "step " << i;
    }
}

TEST_F(IMETest, CompositionIsReportedWithAttributes)
{
    ime_.Begin(nullptr, true);
    Editing(kAIUtf8);
    std::string text, composition;
    std::vector<std::uint8_t> attributes;
    std::int32_t cursor = 0;
    ime_.GetState(text, composition, attributes, cursor);
    EXPECT_EQ(composition, kA932 + kI932);
    EXPECT_EQ(attributes.size(), 4u);
    Text("x");  // commit of the composition, not a typed character
    ime_.GetState(text, composition, attributes, cursor);
    EXPECT_EQ(text, "x");
    EXPECT_TRUE(composition.empty());
    EXPECT_EQ(attributes.size(), 4u);  // grows, never shrinks
}

TEST_F(IMETest, AllowedCharactersFilterTypingOnly)
{
    ime_.Begin("0123456789", true);
    Text("a");
    EXPECT_EQ(TextNow(), "");
    Text("7");
    EXPECT_EQ(TextNow(), "7");
    // A second Begin while active changes nothing.
    ime_.Begin(nullptr, true);
    Text("z");
    EXPECT_EQ(TextNow(), "7");
    // Results of the input method are not filtered.
    Editing(kAUtf8);
    Text(kAUtf8);
    EXPECT_EQ(TextNow(), "7" + kA932);
}

TEST_F(IMETest, FinishedByEnterOrEscapeUntilNextBegin)
{
    ime_.Begin(nullptr, true);
    EXPECT_FALSE(ime_.IsFinished());
    EXPECT_TRUE(Key(SDLK_RETURN));
    EXPECT_TRUE(ime_.IsFinished());
    ime_.Stop();
    ime_.Begin(nullptr, true);
    EXPECT_FALSE(ime_.IsFinished());
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(ime_.IsFinished());
    ime_.Stop();
    // Without the hook nothing is handled.
    EXPECT_FALSE(Text("q"));
    EXPECT_EQ(TextNow(), "");
}

TEST_F(IMETest, ClosedImeTakesCommittedTextAsCharacters)
{
    ime_.Begin("", false);
    Editing(kAUtf8);  // ignored: the input method is kept closed
    Text("ab");
    EXPECT_EQ(TextNow(), "ab");
}

TEST_F(IMETest, SetTextAndCursorNeverSplitOrPassTheEnd)
{
    ime_.SetText(kA932 + "a");
    ime_.SetCursor(1);
    EXPECT_EQ(CursorNow(), 0);
    ime_.Begin(nullptr, true);
    Key(SDLK_RIGHT);
    EXPECT_EQ(CursorNow(), 2);
    ime_.SetCursor(-5);
    EXPECT_EQ(CursorNow(), 0);
    ime_.SetCursor(99);
    EXPECT_EQ(CursorNow(), 3);
    // A lone lead byte at the end: cursor right stops at the length.
    ime_.SetText("a\x82");
    ime_.SetCursor(1);
    Key(SDLK_RIGHT);
    EXPECT_EQ(CursorNow(), 2);
    Text("b");
    EXPECT_EQ(TextNow(), "a\x82" "b");
}

// Input method state belongs to the window: windows made one after another (the allocator hands
// a destroyed window's address to the next) each start open and not composing.
TEST_F(IMETest, EachNewWindowStartsWithAnOpenIdleInputMethod)
{
    for (int i = 0; i < 16; ++i) {
        SDL_Window* sdlWindow = SDL_CreateWindow("ime", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(sdlWindow, nullptr) << SDL_GetError();
        const HWND window = reinterpret_cast<HWND>(sdlWindow);
        const HIMC context = ImmGetContext(window);
        EXPECT_TRUE(ImmGetOpenStatus(context)) << "window " << i;
        EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, nullptr, 0), 0) << "window " << i;
        SDL_Event editing{};
        editing.type = SDL_TEXTEDITING;
        std::strncpy(editing.edit.text, kAUtf8, sizeof editing.edit.text - 1);
        if (i % 2 == 0)
            Host::FilterEventThroughHooks(window, editing);  // left composing
        else
            ImmSetOpenStatus(context, 0);  // left closed
        ImmReleaseContext(window, context);
        SDL_DestroyWindow(sdlWindow);
    }
}

}  // namespace

