// Turns SDL input events into the UI's injected input (Input::Inject*), the same path the
// headless runs drive.

#include <SDL2/SDL.h>

#include <map>

#include "engine/render/InputBridge.h"
#include "engine/ui/Input.h"

namespace engine {

namespace {

// For the keys in the first test SDL's code and KeyCode share the ASCII value, so a cast is
// enough. The others are mapped by range or one by one, and an unmapped key becomes None, which
// Translate drops.
KeyCode ToKeyCode(SDL_Keycode k) {
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9) || k == SDLK_BACKSPACE ||
        k == SDLK_TAB || k == SDLK_RETURN || k == SDLK_ESCAPE || k == SDLK_SPACE || k == SDLK_QUOTE ||
        k == SDLK_COMMA || k == SDLK_MINUS || k == SDLK_PERIOD || k == SDLK_SLASH || k == SDLK_SEMICOLON ||
        k == SDLK_EQUALS || k == SDLK_LEFTBRACKET || k == SDLK_BACKSLASH || k == SDLK_RIGHTBRACKET ||
        k == SDLK_BACKQUOTE || k == SDLK_DELETE)
        return static_cast<KeyCode>(k);
    // Both enums number the function keys without gaps, so the offset carries over: F5 is 4 past
    // F1, giving 282 + 4 = 286.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(int(KeyCode::F1) + (k - SDLK_F1));
    // SDL places keypad 0 after keypad 9, while KeyCode puts it before 1, so only 1 to 9 can share
    // an offset; 0 has its own case below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return static_cast<KeyCode>(int(KeyCode::Keypad1) + (k - SDLK_KP_1));
    switch (k) {
        case SDLK_KP_0:
            return KeyCode::Keypad0;
        case SDLK_KP_PERIOD:
            return KeyCode::KeypadPeriod;
        case SDLK_KP_DIVIDE:
            return KeyCode::KeypadDivide;
        case SDLK_KP_MULTIPLY:
            return KeyCode::KeypadMultiply;
        case SDLK_KP_MINUS:
            return KeyCode::KeypadMinus;
        case SDLK_KP_PLUS:
            return KeyCode::KeypadPlus;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_KP_EQUALS:
            return KeyCode::KeypadEquals;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_INSERT:
            return KeyCode::Insert;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_MENU:
            return KeyCode::Menu;
        case SDLK_PAUSE:
            return KeyCode::Pause;
        case SDLK_CLEAR:
            return KeyCode::Clear;
        case SDLK_AC_BACK:
            return KeyCode::Escape;  // the platform's back button
        default:
            return KeyCode::None;
    }
}

// Returns the negative pointer id of a mouse button. 0 marks a button with no id, such as a side
// button; it can't be confused with a mouse id, and the caller must drop it because 0 is also a
// touch finger.
int PointerOf(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return Input::kMousePointerId;
        case SDL_BUTTON_RIGHT:
            return -2;
        case SDL_BUTTON_MIDDLE:
            return -3;
        default:
            return 0;
    }
}

// Window points to drawable pixels, y flipped to bottom-up.
Vector2 ToScreen(SDL_Window* w, float x, float y) {
    // The sizes stay at 1 when there is no window, so the scale below becomes 1.
    int ww = 1, wh = 1, dw = 1, dh = 1;
    if (w) {
        SDL_GetWindowSize(w, &ww, &wh);
        SDL_GL_GetDrawableSize(w, &dw, &dh);
    }
    // Window and drawable sizes differ on high-density displays. With a 400x300 window and an
    // 800x600 drawable the scale is 2, and the point (100, 50) becomes (200, 600 - 100) = (200,
    // 500). A zero window size falls back to 1 to avoid dividing by zero.
    float sx = ww > 0 ? float(dw) / float(ww) : 1.0f, sy = wh > 0 ? float(dh) / float(wh) : 1.0f;
    return {x * sx, float(dh) - y * sy};
}

// Fingers now on the screen, from SDL's id to the small pointer id the input queue uses. Entries
// are added on finger down and removed on finger up.
std::map<SDL_FingerID, int>& Fingers() {
    static std::map<SDL_FingerID, int> fingers;
    return fingers;
}

// Finds the finger's slot, or with create set assigns the lowest free one. With slots 0 and 1 in
// use, lifting the first finger frees 0, and the next finger to land gets 0 again.
int FingerSlot(SDL_FingerID id, bool create) {
    auto& f = Fingers();
    if (auto it = f.find(id); it != f.end()) return it->second;
    // Any negative result means an unknown finger to the caller, which tests slot < 0.
    if (!create) return -100;
    int slot = 0;
    auto taken = [&](int s) {
        for (auto& [k, v] : f)
            if (v == s) return true;
        return false;
    };
    while (taken(slot))
        ++slot;
    f[id] = slot;
    return slot;
}

// Converts one SDL event into Inject* calls. These only queue, so the effect appears at the next
// Input::BeginFrame. Event types without a case are ignored.
void Translate(const SDL_Event& e) {
    SDL_Window* w = nullptr;
    switch (e.type) {
        case SDL_KEYDOWN:
            // The system's auto-repeat is skipped, so holding a key injects a single press.
            if (!e.key.repeat)
                if (KeyCode k = ToKeyCode(e.key.keysym.sym); k != KeyCode::None) Input::InjectKeyDown(k);
            break;
        case SDL_KEYUP:
            if (KeyCode k = ToKeyCode(e.key.keysym.sym); k != KeyCode::None) Input::InjectKeyUp(k);
            break;
        case SDL_TEXTINPUT:
            Input::InjectText(e.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
            int id = PointerOf(e.button.button);
            // 0 would otherwise be injected as touch finger 0.
            if (id == 0) break;
            w = SDL_GetWindowFromID(e.button.windowID);
            Vector2 p = ToScreen(w, float(e.button.x), float(e.button.y));
            if (e.type == SDL_MOUSEBUTTONDOWN) Input::InjectPointerDown(id, p);
            else Input::InjectPointerUp(id, p);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            w = SDL_GetWindowFromID(e.motion.windowID);
            Vector2 p = ToScreen(w, float(e.motion.x), float(e.motion.y));
            // Each held button gets its own move, so a drag with left and right down injects moves
            // for both -1 and -2. A plain mouse move is sent only when none of the three is held.
            bool any = false;
            if (e.motion.state & SDL_BUTTON_LMASK)
                Input::InjectPointerMove(Input::kMousePointerId, p), any = true;
            if (e.motion.state & SDL_BUTTON_RMASK) Input::InjectPointerMove(-2, p), any = true;
            if (e.motion.state & SDL_BUTTON_MMASK) Input::InjectPointerMove(-3, p), any = true;
            if (!any) Input::InjectMouseMove(p);
            break;
        }
        case SDL_MOUSEWHEEL:
            // SDL reports a flipped wheel with its sign reversed; multiplying y by -1 brings it
            // back to the normal direction. Wheel events made from touches are left out.
            if (e.wheel.which != SDL_TOUCH_MOUSEID)
                Input::InjectScroll(
                    {float(e.wheel.x),
                     float(e.wheel.y) * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f)});
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            w = SDL_GL_GetCurrentWindow();
            int dw = 1, dh = 1;
            if (w) SDL_GL_GetDrawableSize(w, &dw, &dh);
            // SDL gives finger positions as fractions of the window, with y pointing down. On an
            // 800x600 drawable (0.5, 0.25) becomes (400, 600 - 150) = (400, 450).
            Vector2 p{e.tfinger.x * float(dw), float(dh) - e.tfinger.y * float(dh)};
            // Only a finger down may create a slot; a motion or release of an unknown finger gets
            // -100 and is dropped.
            int slot = FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (slot < 0) break;
            if (e.type == SDL_FINGERDOWN) Input::InjectPointerDown(slot, p);
            else if (e.type == SDL_FINGERMOTION) Input::InjectPointerMove(slot, p);
            else {
                Input::InjectPointerUp(slot, p);
                // Erased after the release is injected, since slot must still name this finger
                // there; from then on the number can be reused.
                Fingers().erase(e.tfinger.fingerId);
            }
            break;
        }
        default:
            break;
    }
}

// Initializing this constant is what hands Translate to SetInputForwarder, during static
// initialization. The comma expression just supplies a value, and nothing reads it.
[[maybe_unused]] const bool gRegistered = (SetInputForwarder(&Translate), true);

}  // namespace

}  // namespace engine
