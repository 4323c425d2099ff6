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
    case SDL_TEXTEDITING: {
        if (!context.IsOpen())
            break;
        const std::string text = Utf8ToCp932(event.edit.text);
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
        const std::string text = Utf8ToCp932(event.text.text);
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

bool FilterEventThroughHooks(HWND window, const SDL_Event& event)
{
    // The desktop's input method composes only while the player has it on: the first
    // composition is the player opening it, as the input-method key would. The hooks hear of it
    // and may close it again (input method not allowed); the composition then goes nowhere.
    if (event.type == SDL_TEXTEDITING && event.edit.text[0] != '\0') {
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
