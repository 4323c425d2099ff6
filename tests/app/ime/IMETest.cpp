#include "app/ime/IME.h"
#include "tests/app/support/HiddenWindowTest.h"
#include "host/ime/ImeEventTranslator.h"
#include "host/ime/ImmApi.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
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
    struct State {
        std::string text, composition;
        std::vector<std::uint8_t> attributes;
        std::int32_t cursor = 0;
    };
    State StateNow()
    {
        State state;
        ime_.GetState(state.text, state.composition, state.attributes, state.cursor);
        return state;
    }
    std::string TextNow() { return StateNow().text; }
    std::int32_t CursorNow() { return StateNow().cursor; }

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

// Twelve kana: 36 bytes of UTF-8, 24 of code page 932; SDL cuts text events at 31 bytes.
const std::string kTwelveKanaUtf8 =
    "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"
    "\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93\xE3\x81\x95\xE3\x81\x97";
const std::string kTwelveKana932 =
    "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1\x82\xB3\x82\xB5";

class LongTextIMETest : public IMETest {
protected:
    // Queues events as SDL does, then takes them as the message loop does.
    void Pump(std::vector<SDL_Event> events)
    {
        for (SDL_Event& event : events)
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1)
            Host::FilterEventThroughHooks(window_, event);
    }
    SDL_Event Editing(const std::string& utf8, int start, int length)
    {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = SDL_GetWindowID(sdlWindow_);
        std::strncpy(event.edit.text, utf8.c_str(), sizeof event.edit.text - 1);
        event.edit.start = start;
        event.edit.length = length;
        return event;
    }
    // What SDL sends, with the extended-text hint set, for a composition of 32 bytes or more.
    SDL_Event EditingExtended(const std::string& utf8, int cursor)
    {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING_EXT;
        event.editExt.windowID = SDL_GetWindowID(sdlWindow_);
        event.editExt.text = SDL_strdup(utf8.c_str());
        event.editExt.start = cursor;
        event.editExt.length = -1;
        return event;
    }
    // A commit as SDL sends it: pieces of at most 31 bytes, each ending on a whole character.
    std::vector<SDL_Event> Commit(const std::string& utf8)
    {
        std::vector<SDL_Event> pieces;
        for (std::size_t at = 0; at < utf8.size();) {
            std::size_t bytes = std::min<std::size_t>(utf8.size() - at, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
            while (at + bytes < utf8.size() && (static_cast<unsigned char>(utf8[at + bytes]) & 0xC0) == 0x80)
                --bytes;
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            event.text.windowID = SDL_GetWindowID(sdlWindow_);
            std::memcpy(event.text.text, utf8.data() + at, bytes);
            pieces.push_back(event);
            at += bytes;
        }
        return pieces;
    }
    std::string CompositionNow() { return StateNow().composition; }
};

// A composition and a commit of twelve kana arrive whole; the commit is a result, so the list of
// allowed characters does not cut its second piece.
TEST_F(LongTextIMETest, LongCompositionsAndCommitsArriveWhole)
{
    ime_.Begin("0123456789", true);
    Pump({Editing(kTwelveKanaUtf8.substr(0, 9), 3, -1), EditingExtended(kTwelveKanaUtf8, 12)});
    EXPECT_EQ(CompositionNow(), kTwelveKana932);
    std::vector<SDL_Event> commit = Commit(kTwelveKanaUtf8);
    ASSERT_EQ(commit.size(), 2u);
    commit.push_back(Editing("", 0, 0));
    Pump(commit);
    EXPECT_EQ(TextNow(), kTwelveKana932);
    EXPECT_EQ(CursorNow(), 24);
    EXPECT_EQ(CompositionNow(), "");
    // Typing after the commit is still filtered.
    Pump(Commit("a7"));
    EXPECT_EQ(TextNow(), kTwelveKana932 + "7");
}

// Without the hint SDL sends a long composition in pieces, each starting at its first
// character's index: they make one composition.
TEST_F(LongTextIMETest, CompositionPiecesWithoutTheHintAreJoined)
{
    ASSERT_EQ(SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "0"), SDL_TRUE);
    ime_.Begin(nullptr, true);
    Pump({Editing(kTwelveKanaUtf8.substr(0, 30), 0, 10), Editing(kTwelveKanaUtf8.substr(30), 10, 2)});
    EXPECT_EQ(CompositionNow(), kTwelveKana932);
    Pump({Editing(kTwelveKanaUtf8.substr(0, 6), 0, 2)});
    EXPECT_EQ(CompositionNow(), kTwelveKana932.substr(0, 4));
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
}

}  // namespace
