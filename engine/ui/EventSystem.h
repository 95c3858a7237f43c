#pragma once
// The pointer event system.
//
// Every frame (before Update) the enabled EventSystem turns the frame's pointer events
// (Input.h) into UI events for the objects under the pointers:
//   press     pointer down to the first object at or above the topmost hit graphic that has
//             an IPointerDownHandler; that object (or, lacking one, the first click handler)
//             becomes the pressed object; the first IDragHandler above the hit becomes the
//             potential drag target (IInitializePotentialDragHandler)
//   move      enter / exit for the objects the pointer enters and leaves; once the pointer has
//             moved `pixelDragThreshold` pixels from the press, begin drag, then drag on every
//             move (the pressed object gets pointer up and loses its click when it is not the
//             drag target)
//   release   pointer up to the pressed object; click when the pointer is released over the
//             same click handler and no drag stole it; else drop on the object under the
//             pointer when a drag was in progress; end drag
// Handlers are interfaces that components implement next to Component. A component receives
// events only while active and enabled; an exception thrown by a handler is logged.
// A raycast finds the graphics under a screen point, topmost first (see RaycastAll).

#include <memory>
#include <vector>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/ui/Input.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;
class EventSystem;

struct RaycastResult {
    Ref<Object> gameObject;  // the hit graphic's object
    Ref<Graphic> graphic;
    Ref<Canvas> canvas;  // the canvas batch the graphic belongs to
    float distance = 0;  // from the camera (0 on overlays)
    int depth = 0;       // drawing order inside the canvas
    int sortingOrder = 0;
    int index = 0;  // position in the result list
    Vector2 screenPosition{0, 0};
    Vector3 worldPosition{0, 0, 0};

    bool isValid() const { return gameObject.Get() != nullptr; }
    // The camera the hit canvas is seen through (null for overlays).
    Camera* eventCamera() const;
    void Clear() { *this = RaycastResult{}; }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* system = nullptr) : eventSystem(system) {}
    virtual ~BaseEventData() = default;
    EventSystem* eventSystem = nullptr;
    bool used = false;
    void Use() { used = true; }
    void Reset() { used = false; }
};

class PointerEventData : public BaseEventData {
public:
    explicit PointerEventData(EventSystem* system = nullptr) : BaseEventData(system) {}

    int pointerId = Input::kMousePointerId;
    PointerButton button = PointerButton::Left;
    Vector2 position{0, 0};       // screen pixels
    Vector2 delta{0, 0};          // movement of the latest event
    Vector2 pressPosition{0, 0};  // where the press began
    Vector2 scrollDelta{0, 0};
    int clickCount = 0;
    float clickTime = 0;  // unscaled time of the last press
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;  // handlers of InitializePotentialDrag may switch it off

    Ref<Object> pointerEnter;     // the object the pointer is over
    Ref<Object> pointerPress;     // the object that took the press
    Ref<Object> rawPointerPress;  // the object hit at the press
    Ref<Object> lastPress;
    Ref<Object> pointerDrag;  // the drag target; set it to null to cancel the drag
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<Object>> hovered;  // the objects the pointer is in (entered, not yet exited)

    // The camera of the canvas the pointer is over / was pressed on (null for overlays).
    Camera* enterEventCamera() const { return pointerCurrentRaycast.eventCamera(); }
    Camera* pressEventCamera() const { return pointerPressRaycast.eventCamera(); }
    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
    bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }

    bool isPressed = false;  // the pointer is down
};

// ---------------------------------------------------------------------------------------
// Handler interfaces

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler {
public:
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect(BaseEventData& e) = 0;
};

// ---------------------------------------------------------------------------------------
// Sending events to objects

namespace ExecuteEvents {

// Whether an active and enabled component of the object implements H.
template <class H>
bool CanHandle(const Object* o) {
    if (!o || !o->IsAlive() || !o->activeInHierarchy()) return false;
    for (auto& c : o->components())
        if (c->IsAlive() && dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return true;
    return false;
}

// The first object at or above `start` that can handle H (null when none).
template <class H>
Object* GetEventHandler(Object* start) {
    for (Transform* t = start ? start->transform() : nullptr; t; t = t->parent())
        if (CanHandle<H>(t->gameObject())) return t->gameObject();
    return nullptr;
}

// Calls fn(handler) on every active and enabled component of `target` implementing H.
// True when at least one was called. Handlers may destroy objects: nothing dead is called.
template <class H, class Fn>
bool Execute(Object* target, Fn&& fn) {
    if (!target || !target->IsAlive()) return false;
    bool any = false;
    for (size_t i = 0; i < target->components().size() && target->IsAlive(); ++i) {
        Component* c = target->components()[i].get();
        if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
        auto* h = dynamic_cast<H*>(c);
        if (!h) continue;
        any = true;
        Guard("UI event handler", [&] { fn(*h); });
    }
    return any;
}

// Executes on the first object at or above `start` that can handle H; returns that object.
template <class H, class Fn>
Object* ExecuteHierarchy(Object* start, Fn&& fn) {
    Object* o = GetEventHandler<H>(start);
    if (o) Execute<H>(o, std::forward<Fn>(fn));
    return o;
}

}  // namespace ExecuteEvents

// ---------------------------------------------------------------------------------------
// EventSystem

class EventSystem : public Component {
public:
    int pixelDragThreshold = 10;  // pixels a pointer moves before a drag begins
    bool sendNavigationEvents = true;
    PEL_FIELDS_DERIVED(Component, pixelDragThreshold, sendNavigationEvents)

    // The first enabled event system (null when none: then no pointer events are sent).
    static EventSystem* current();

    Object* currentSelectedGameObject() const { return selected_.Get(); }
    // Deselects the previous object (IDeselectHandler) and selects this one (ISelectHandler).
    void SetSelectedGameObject(Object* o);
    bool alreadySelecting() const { return selecting_; }

    // Every graphic under the screen point, topmost first: overlay canvases before camera and
    // world-space ones; among overlays the higher sorting order, then the later canvas; inside
    // a canvas the later drawn; camera canvases by camera depth, sorting order, then distance.
    // Graphics that are not raycast targets, under a group that does not block raycasts, or
    // outside their masks are not hit.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out);
    static void RaycastAllAt(Vector2 screenPoint, std::vector<RaycastResult>& out);
    // The first result whose object still exists (an empty result when none).
    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& candidates);

    // Whether the pointer (default: the mouse) is over a UI object.
    bool IsPointerOverGameObject(int pointerId = Input::kMousePointerId) const;
    // The state of a pointer the system is tracking (null when unknown).
    PointerEventData* GetPointerData(int pointerId);

    // Sends the UI events of this frame's pointer input. The UI system calls it once per frame.
    void Process();

    void OnEnable() override;
    void OnDisable() override;

private:
    PointerEventData& Data(int pointerId);
    void MoveTo(PointerEventData& d, Vector2 position);
    void Press(PointerEventData& d);
    void ProcessDrag(PointerEventData& d);
    void Release(PointerEventData& d, bool canceled);
    void HandleEnterExit(PointerEventData& d, Object* target);
    void DeselectIfSelectionChanged(Object* current, BaseEventData& e);

    std::vector<std::unique_ptr<PointerEventData>> pointers_;
    std::vector<RaycastResult> results_;
    Ref<Object> selected_;
    bool selecting_ = false;
    bool forgetPointers_ = false;
};

// Marks the object that carries the standard pointer and keyboard input (the processing is
// the EventSystem's own).
class StandaloneInputModule : public Component {};

}  // namespace engine
