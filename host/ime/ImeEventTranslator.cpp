#include "host/ime/ImeEventTranslator.h"

#include "host/ime/InputContext.h"
#include "host/text/TextCodec.h"

#include <SDL.h>

#include <cstring>

namespace Host {
namespace {

WPARAM VirtualKeyOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_DELETE: return VK_DELETE;
    default:
        if (key >= SDLK_a && key <= SDLK_z)
            return static_cast<WPARAM>('A' + (key - SDLK_a));
        if (key >= SDLK_0 && key <= SDLK_9)
            return static_cast<WPARAM>(key);
        return 0;
    }
}

MSG Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0)
{
    return MSG{window, message, wParam, lParam};
}

// A text event holds at most this many bytes: SDL cuts longer text into several events, each
// ending on a whole character.
constexpr std::size_t kTextEventBytes = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
constexpr std::size_t kLongestUtf8Character = 4;

// The composition an editing event leaves. With the extended-text hint set, SDL sends the whole
// composition in every event (SDL_TEXTEDITING_EXT once it is too long for SDL_TEXTEDITING) and
// start is the cursor within it. Without it, a long composition comes as several events, the
// later ones starting at their first character's index.
std::string CompositionAfter(const SDL_Event& event, const InputContext& context)
{
    if (event.type == SDL_TEXTEDITING_EXT)
        return Utf8ToCp932(event.editExt.text != nullptr ? event.editExt.text : "");
    const std::string piece = Utf8ToCp932(event.edit.text);
    if (SDL_GetHintBoolean(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, SDL_FALSE) || event.edit.start <= 0)
        return piece;
    return context.CompositionString(GCS_COMPSTR) + piece;
}

// A commit longer than one text event arrives as events queued one after the other: the ones
// that follow a piece SDL had to cut are taken from the queue and joined to it.
std::string WholeCommit(const SDL_Event& event)
{
    std::string utf8 = event.text.text;
    std::size_t pieceBytes = utf8.size();
    while (pieceBytes + kLongestUtf8Character > kTextEventBytes) {
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
            next.type != SDL_TEXTINPUT || next.text.windowID != event.text.windowID ||
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) != 1)
            break;
        pieceBytes = std::strlen(next.text.text);
        utf8 += next.text.text;
    }
    return utf8;
}

}  // namespace

std::vector<MSG> TranslateImeEvent(HWND window, const SDL_Event& event)
{
    std::vector<MSG> messages;
    InputContext& context = InputContextOf(window);
    context.SetResult({});
    switch (event.type) {
    case SDL_KEYDOWN: {
        const WPARAM vk = VirtualKeyOf(event.key.keysym.sym);
        if (vk == 0)
            break;
        messages.push_back(Message(window, WM_KEYDOWN, vk));
        // Keys whose character the keyboard translation makes (SDL sends no text for them).
        if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
            messages.push_back(Message(window, WM_CHAR, vk));
        break;
    }
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT: {
        if (!context.IsOpen())
            break;
        const std::string text = CompositionAfter(event, context);
        const bool wasComposing = context.IsComposing();
        if (!wasComposing && text.empty())
            break;
        if (!wasComposing)
            messages.push_back(Message(window, WM_IME_STARTCOMPOSITION, 0));
        context.SetComposition(text);
        messages.push_back(Message(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR));
        if (text.empty())
            messages.push_back(Message(window, WM_IME_ENDCOMPOSITION, 0));
        break;
    }
    case SDL_TEXTINPUT: {
        const std::string text = Utf8ToCp932(WholeCommit(event));
        if (context.IsOpen() && context.IsComposing()) {
            // The input method committed its composition.
            context.SetComposition({});
            context.SetResult(text);
            messages.push_back(Message(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR));
            messages.push_back(Message(window, WM_IME_ENDCOMPOSITION, 0));
        } else {
            for (const char byte : text)
                messages.push_back(Message(window, WM_CHAR, static_cast<unsigned char>(byte)));
        }
        break;
    }
    default:
        break;
    }
    return messages;
}

bool FilterEventThroughHooks(HWND window, SDL_Event& event)
{
    // The text of an extended editing event is ours to free once it has been read.
    struct ExtendedTextFree {
        SDL_Event& event;
        ~ExtendedTextFree()
        {
            if (event.type == SDL_TEXTEDITING_EXT) {
                SDL_free(event.editExt.text);
                event.editExt.text = nullptr;
            }
        }
    } freeText{event};

    // The desktop's input method composes only while the player has it on: the first
    // composition is the player opening it, as the input-method key would. The hooks hear of it
    // and may close it again (input method not allowed); the composition then goes nowhere.
    const bool composes = (event.type == SDL_TEXTEDITING && event.edit.text[0] != '\0') ||
                          (event.type == SDL_TEXTEDITING_EXT && event.editExt.text != nullptr && event.editExt.text[0] != '\0');
    if (composes) {
        InputContext& context = InputContextOf(window);
        if (!context.IsOpen()) {
            context.SetOpen(true);
            MSG opened = Message(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS);
            RunGetMessageHooks(opened);
        }
    }
    std::vector<MSG> messages = TranslateImeEvent(window, event);
    if (messages.empty())
        return false;
    bool allSwallowed = true;
    bool keyDownSwallowed = false;
    for (MSG& message : messages) {
        // A swallowed key press is never translated into its character.
        if (message.message == WM_CHAR && keyDownSwallowed && event.type == SDL_KEYDOWN)
            continue;
        RunGetMessageHooks(message);
        if (message.message == WM_NULL && event.type == SDL_KEYDOWN)
            keyDownSwallowed = true;
        allSwallowed = allSwallowed && message.message == WM_NULL;
    }
    return allSwallowed;
}

}  // namespace Host
