/*
 * Holds the keyboard, mouse, touch and cursor state behind the Input and Cursor functions in one
 * shared State. Inject* and Feed pass events through Queue into a pending list, and BeginFrame
 * clears last frame's results, then applies that list in order. The queries read what BeginFrame
 * left behind, so an injected event shows up only after the next BeginFrame. A tap can add events
 * at the start of BeginFrame and sees each one before it is applied. Nothing here takes a lock, so
 * calls from several threads need outside ordering.
 */
#include "engine/ui/Input.h"

#include <algorithm>
#include <array>

namespace engine {

namespace {

// Size of the per-key arrays; a key's numeric value is its index, so a KeyCode at or above this
// limit has no slot of its own.
constexpr int kKeySlots = 512;

// A queued event that owns its text, since the view in an InputEvent does not outlive the call.
// The Inject* functions fill it by position (kind, key, pointerId, position), so the field order
// matters.
struct Pending {
    using Kind = InputEvent::Kind;  // the queue holds what a recording keeps
    Kind kind;
    int key = 0;
    int pointerId = 0;
    // For Scroll this carries the delta instead of a screen position.
    Vector2 position{0, 0};
    std::string text;
};

struct TouchState {
    Touch touch;
    // Position when the frame began, or where the finger landed if it came down this frame;
    // BeginFrame subtracts it to get deltaPosition.
    Vector2 frameStart{0, 0};
};

struct State {
    std::vector<Pending> pending;
    std::vector<Pending> processing;  // the events BeginFrame is applying
    std::array<bool, kKeySlots> held{}, down{}, up{};
    // Lets BeginFrame reset only the slots that changed instead of all 512. A key pressed and
    // released in one frame is listed twice.
    std::vector<int> changedKeys;  // slots set in down/up this frame
    bool anyDown = false;
    std::string text;
    std::array<bool, 3> mouseHeld{}, mouseDown{}, mouseUp{};
    Vector2 mousePos{0, 0};
    Vector2 scroll{0, 0};
    bool mouseSeen = false;
    bool simulate = true;
    std::vector<TouchState> touches;
    std::vector<PointerInputEvent> frameEvents;
    CursorLockMode lock = CursorLockMode::None;
    bool cursorVisible = true;
    InputTap* tap = nullptr;
    bool tapExclusive = false;
    bool feeding = false;  // the tap is queueing its events
};

// Built on first use, so input calls made during static initialization also find a constructed
// State.
State& S() {
    static State s;
    return s;
}

// Keeps array indices in range: a value outside 0 to 511, such as 600, lands on slot 0, the slot
// of KeyCode::None.
int Slot(KeyCode k) {
    int v = static_cast<int>(k);
    return v >= 0 && v < kKeySlots ? v : 0;
}

// Skips finished touches because they stay listed for the rest of their frame; a finger id that
// lifts and lands again in one frame then has two entries, and only the new one may match. The
// pointer is invalidated when touches grows.
TouchState* FindActiveTouch(int fingerId) {
    for (auto& t : S().touches)
        if (t.touch.fingerId == fingerId && t.touch.phase != TouchPhase::Ended &&
            t.touch.phase != TouchPhase::Canceled)
            return &t;
    return nullptr;
}

// The single gate into the pending list: with an exclusive tap installed, an event gets in only
// while feeding is set.
void Queue(Pending p) {
    State& s = S();
    if (s.tapExclusive && !s.feeding) return;  // a replay owns the input
    s.pending.push_back(std::move(p));
}

// The recorded form of a queued event (kinds line up one to one).
InputEvent Recorded(const Pending& p) {
    InputEvent e;
    e.kind = p.kind;
    e.key = p.key;
    e.pointerId = p.pointerId;
    e.position = p.position;
    // Only a view of p.text, so the result must not outlive p.
    e.text = p.text;
    return e;
}

}  // namespace

namespace Input {

void SetTap(InputTap* tap, bool exclusive) {
    S().tap = tap;
    // Removing the tap also ends exclusivity, even if exclusive was passed as true; otherwise
    // Queue would go on dropping events.
    S().tapExclusive = tap && exclusive;
}

void Feed(const InputEvent& e) {
    State& s = S();
    // Restored rather than cleared at the end: BeginFrame keeps the flag set around FeedFrame, and
    // a Feed inside it must not close the gate for the calls that follow.
    const bool was = s.feeding;
    s.feeding = true;
    Pending p{e.kind, e.key, e.pointerId, e.position};
    if (e.kind == InputEvent::Kind::Text) p.text = std::string(e.text);
    Queue(std::move(p));
    s.feeding = was;
}

void InjectKeyDown(KeyCode key) { Queue({Pending::Kind::KeyDown, Slot(key)}); }
void InjectKeyUp(KeyCode key) { Queue({Pending::Kind::KeyUp, Slot(key)}); }
void InjectText(std::string_view utf8) {
    Pending p{Pending::Kind::Text};
    p.text = std::string(utf8);
    Queue(std::move(p));
}
void InjectPointerDown(int id, Vector2 pos) { Queue({Pending::Kind::PointerDown, 0, id, pos}); }
void InjectPointerMove(int id, Vector2 pos) { Queue({Pending::Kind::PointerMove, 0, id, pos}); }
void InjectPointerUp(int id, Vector2 pos) { Queue({Pending::Kind::PointerUp, 0, id, pos}); }
// Carries no position; BeginFrame fills in the last known one.
void InjectPointerCancel(int id) { Queue({Pending::Kind::PointerCancel, 0, id, {}}); }
void InjectMouseMove(Vector2 pos) { Queue({Pending::Kind::MouseMove, 0, kMousePointerId, pos}); }
void InjectScroll(Vector2 delta) { Queue({Pending::Kind::Scroll, 0, 0, delta}); }

// The order matters: expire last frame's results, let the tap feed, take over the queue, apply it,
// then derive touch deltas and the simulated mouse position.
void BeginFrame() {
    State& s = S();
    for (int k : s.changedKeys)
        s.down[k] = s.up[k] = false;
    s.changedKeys.clear();
    s.anyDown = false;
    s.text.clear();
    s.mouseDown = {};
    s.mouseUp = {};
    s.scroll = {0, 0};
    s.frameEvents.clear();
    // Touches that ended last frame have now been visible for their one frame. The rest start as
    // Stationary until an event says otherwise.
    std::erase_if(s.touches, [](const TouchState& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touches) {
        t.touch.phase = TouchPhase::Stationary;
        t.touch.deltaPosition = {0, 0};
        t.frameStart = t.touch.position;
    }

    // Runs before the swap so that fed events apply in this frame, after those already pending.
    if (s.tap) {
        s.feeding = true;
        s.tap->FeedFrame();
        s.feeding = false;
    }
    // Events injected from now on wait for the next frame.
    s.processing.swap(s.pending);
    for (Pending& e : s.processing) {
        // Called even for events that are ignored below, such as a second KeyDown of a held key.
        // An event injected from inside the call goes to pending, so the list being walked does
        // not change.
        if (s.tap) s.tap->Consumed(Recorded(e));
        switch (e.kind) {
            case Pending::Kind::KeyDown:
                // Repeated downs of a held key are dropped, so GetKeyDown reports one press until
                // the key is released.
                if (!s.held[e.key]) {
                    s.held[e.key] = s.down[e.key] = true;
                    s.changedKeys.push_back(e.key);
                    s.anyDown = true;
                }
                break;
            case Pending::Kind::KeyUp:
                if (s.held[e.key]) {
                    s.held[e.key] = false;
                    s.up[e.key] = true;
                    s.changedKeys.push_back(e.key);
                }
                break;
            case Pending::Kind::Text:
                s.text += e.text;
                break;
            case Pending::Kind::Scroll:
                s.scroll += e.position;
                break;
            case Pending::Kind::MouseMove:
                s.mouseSeen = true;
                s.mousePos = e.position;
                s.frameEvents.push_back({PointerInputEvent::Kind::Move, kMousePointerId, e.position});
                break;
            case Pending::Kind::PointerDown:
            case Pending::Kind::PointerMove:
            case Pending::Kind::PointerUp:
            case Pending::Kind::PointerCancel: {
                using K = PointerInputEvent::Kind;
                K kind = e.kind == Pending::Kind::PointerDown   ? K::Down
                         : e.kind == Pending::Kind::PointerMove ? K::Move
                         : e.kind == Pending::Kind::PointerUp   ? K::Up
                                                                : K::Cancel;
                if (e.pointerId < 0) {
                    // Maps mouse ids to button indices: -1 gives 0, -2 gives 1, -3 gives 2. An id
                    // of -4 gives 3 and is dropped.
                    int b = -1 - e.pointerId;
                    if (b > 2) break;
                    s.mouseSeen = true;
                    if (kind == K::Cancel) e.position = s.mousePos;
                    s.mousePos = e.position;
                    if (kind == K::Down) {
                        // Leaving the switch here also skips frameEvents, so a repeated press, or
                        // a release without a press, does not reach the UI.
                        if (s.mouseHeld[b]) break;
                        s.mouseHeld[b] = s.mouseDown[b] = true;
                    } else if (kind == K::Up || kind == K::Cancel) {
                        if (!s.mouseHeld[b]) break;
                        s.mouseHeld[b] = false;
                        s.mouseUp[b] = true;
                    }
                } else {
                    TouchState* t = FindActiveTouch(e.pointerId);
                    if (kind == K::Down) {
                        if (t) break;  // already down
                        TouchState made;
                        made.touch.fingerId = e.pointerId;
                        made.touch.position = made.frameStart = e.position;
                        made.touch.phase = TouchPhase::Began;
                        s.touches.push_back(made);
                    } else {
                        if (!t) break;  // not down: nothing to move or release
                        // A cancel has no position of its own, so the touch ends where it last
                        // was.
                        if (kind == K::Cancel) e.position = t->touch.position;
                        t->touch.position = e.position;
                        // Began survives moves within the same frame, so a new touch is still
                        // reported as new; an end or cancel replaces any phase.
                        if (kind == K::Up) t->touch.phase = TouchPhase::Ended;
                        else if (kind == K::Cancel) t->touch.phase = TouchPhase::Canceled;
                        else if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
                    }
                }
                s.frameEvents.push_back({kind, e.pointerId, e.position});
                break;
            }
        }
    }
    // Must be empty before the next swap, or these events would return to pending and be applied
    // again.
    s.processing.clear();
    // Net movement over the frame: a touch starting at x 10 and moved to 14 and then 20 gets a
    // delta of 10.
    for (auto& t : s.touches)
        t.touch.deltaPosition = t.touch.position - t.frameStart;
    // Overrides any mouse position set above, also in the frame in which the touch ends.
    if (s.simulate && !s.touches.empty()) s.mousePos = s.touches.front().touch.position;
}

// Also removes the tap, turns touch simulation back on and restores the cursor defaults.
void Reset() { S() = State{}; }

const std::vector<PointerInputEvent>& FramePointerEvents() { return S().frameEvents; }

bool GetKeyDown(KeyCode key) { return S().down[Slot(key)]; }
bool GetKeyUp(KeyCode key) { return S().up[Slot(key)]; }
bool GetKey(KeyCode key) { return S().held[Slot(key)]; }
bool anyKey() {
    const State& s = S();
    return std::any_of(s.held.begin(), s.held.end(), [](bool b) { return b; }) ||
           std::any_of(s.mouseHeld.begin(), s.mouseHeld.end(), [](bool b) { return b; });
}
bool anyKeyDown() {
    const State& s = S();
    return s.anyDown || std::any_of(s.mouseDown.begin(), s.mouseDown.end(), [](bool b) { return b; });
}
const std::string& inputString() { return S().text; }

namespace {
const Touch* FirstTouch() { return S().touches.empty() ? nullptr : &S().touches.front().touch; }
}  // namespace

// The real button wins; otherwise the oldest listed touch stands in, for button 0 only.
bool GetMouseButtonDown(int b) {
    if (b < 0 || b > 2) return false;
    if (S().mouseDown[b]) return true;
    const Touch* t = S().simulate && b == 0 ? FirstTouch() : nullptr;
    return t && t->phase == TouchPhase::Began;
}
bool GetMouseButtonUp(int b) {
    if (b < 0 || b > 2) return false;
    if (S().mouseUp[b]) return true;
    const Touch* t = S().simulate && b == 0 ? FirstTouch() : nullptr;
    // A canceled touch counts as a release too, so code waiting for the button to go up is not
    // left hanging.
    return t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
}
bool GetMouseButton(int b) {
    if (b < 0 || b > 2) return false;
    if (S().mouseHeld[b]) return true;
    const Touch* t = S().simulate && b == 0 ? FirstTouch() : nullptr;
    return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
}
Vector3 mousePosition() { return {S().mousePos.x, S().mousePos.y, 0}; }
Vector2 mouseScrollDelta() { return S().scroll; }
bool simulateMouseWithTouches() { return S().simulate; }
void SetSimulateMouseWithTouches(bool on) { S().simulate = on; }
// Set by mouse events only, not by simulated touches, and stays set until Reset.
bool mousePresent() { return S().mouseSeen; }

int touchCount() { return static_cast<int>(S().touches.size()); }
Touch GetTouch(int index) {
    // A bad index yields a default Touch, whose phase is Began, so check touchCount first.
    if (index < 0 || index >= touchCount()) return {};
    return S().touches[index].touch;
}

}  // namespace Input

namespace Cursor {
CursorLockMode lockState() { return S().lock; }
void SetLockState(CursorLockMode mode) { S().lock = mode; }
bool visible() { return S().cursorVisible; }
void SetVisible(bool v) { S().cursorVisible = v; }
}  // namespace Cursor

}  // namespace engine
