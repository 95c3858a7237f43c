#pragma once
// Keyboard, mouse and touch input: one path for everything. The window backend turns its
// device events into the Inject* calls below; tests and the autoplay agent call the same
// functions. Injected events queue up and take effect at the start of the next frame
// (BeginFrame, run by the engine before the fixed steps), so the "this frame" queries
// (GetKeyDown, GetMouseButtonUp, touch phases, inputString) hold for exactly one frame.
// Several events of one key or pointer within a frame are kept in order: a press and release
// inside one frame gives both GetKeyDown and GetKeyUp, and the UI sees both in order.
//
// Pointer ids: kMousePointerId (-1) is the mouse's left button, -2 the right, -3 the middle;
// 0 and above are touch fingers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

// Key codes (the values of the classic desktop key map; letters are lower-case ASCII).
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Clear = 12,
    Return = 13,
    Pause = 19,
    Escape = 27,  // also the platform's back button
    Space = 32,
    Quote = 39,
    Comma = 44,
    Minus = 45,
    Period = 46,
    Slash = 47,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Semicolon = 59,
    Equals = 61,
    LeftBracket = 91,
    Backslash = 92,
    RightBracket = 93,
    BackQuote = 96,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    Keypad0 = 256,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadPeriod = 266,
    KeypadDivide = 267,
    KeypadMultiply = 268,
    KeypadMinus = 269,
    KeypadPlus = 270,
    KeypadEnter = 271,
    KeypadEquals = 272,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    Menu = 319,
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};  // movement during this frame
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

enum class CursorLockMode { None = 0, Locked = 1, Confined = 2 };

// One pointer event, in the order it happened (what the UI event system consumes).
struct PointerInputEvent {
    enum class Kind { Down, Move, Up, Cancel };
    Kind kind = Kind::Move;
    int pointerId = 0;
    Vector2 position{0, 0};
};

// One input event as the frame consumes it (what a recording keeps and a replay feeds back).
struct InputEvent {
    enum class Kind : uint8_t {
        KeyDown,
        KeyUp,
        Text,
        PointerDown,
        PointerMove,
        PointerUp,
        PointerCancel,
        MouseMove,
        Scroll
    };
    Kind kind = Kind::KeyDown;
    int key = 0;             // KeyDown, KeyUp: the KeyCode's value
    int pointerId = 0;       // pointer events
    Vector2 position{0, 0};  // pointer and mouse positions; Scroll: the delta
    std::string_view text;   // Text (valid during the call only)
};

// Sees every event at the moment BeginFrame applies it, and may feed the frame's events first.
class InputTap {
public:
    virtual ~InputTap() = default;
    // Start of BeginFrame: queue this frame's events with Input::Feed.
    virtual void FeedFrame() {}
    // Each event the frame consumes, in order.
    virtual void Consumed(const InputEvent& event) = 0;
};

namespace Input {

inline constexpr int kMousePointerId = -1;

// ---- record and replay ----
// Installs a tap (null removes it). `exclusive`: the tap owns the input, and events injected
// by anyone else (window, agent) are dropped until the tap is removed.
void SetTap(InputTap* tap, bool exclusive = false);
// Queues an event for the next BeginFrame, also while a tap is exclusive.
void Feed(const InputEvent& event);

// ---- injection (window backend, tests, autoplay) ----
void InjectKeyDown(KeyCode key);
void InjectKeyUp(KeyCode key);
// Text typed (UTF-8), for text fields.
void InjectText(std::string_view utf8);
// A pointer pressed, moved or released at a screen position (pixels, origin lower left).
void InjectPointerDown(int pointerId, Vector2 position);
void InjectPointerMove(int pointerId, Vector2 position);
void InjectPointerUp(int pointerId, Vector2 position);
// A touch the platform took away (no click; drags end).
void InjectPointerCancel(int pointerId);
// The mouse moved with no button involved (hover).
void InjectMouseMove(Vector2 position);
void InjectScroll(Vector2 delta);

// ---- frame ----
// Applies the queued events: called once per frame by the engine (tests may call it directly).
void BeginFrame();
// Forgets all state and queued events (tests).
void Reset();
// This frame's pointer events, in order.
const std::vector<PointerInputEvent>& FramePointerEvents();

// ---- queries ----
bool GetKeyDown(KeyCode key);  // went down during this frame
bool GetKeyUp(KeyCode key);    // went up during this frame
bool GetKey(KeyCode key);      // held now
bool anyKey();
bool anyKeyDown();
// Text typed during this frame.
const std::string& inputString();

// Mouse buttons: 0 left, 1 right, 2 middle. With touch simulation on (the default), the
// first touch also acts as the left button and moves the mouse position.
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
bool GetMouseButton(int button);
Vector3 mousePosition();
Vector2 mouseScrollDelta();  // this frame
bool simulateMouseWithTouches();
void SetSimulateMouseWithTouches(bool on);
bool mousePresent();

// Touches active during this frame (ended ones included for the frame they ended in),
// ordered by the time they began.
int touchCount();
Touch GetTouch(int index);

}  // namespace Input

namespace Cursor {
CursorLockMode lockState();
void SetLockState(CursorLockMode mode);
bool visible();
void SetVisible(bool visible);
}  // namespace Cursor

}  // namespace engine
