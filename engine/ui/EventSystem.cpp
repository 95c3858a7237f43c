/*
 * Turns the frame's pointer input into UI events: raycasts find what is under each pointer, and
 * handlers on the hit objects are called for enter, exit, press, drag, click, drop and scroll.
 * Process is the entry point; for each input event it fetches that pointer's PointerEventData,
 * moves it with MoveTo, and then hands it to Press, ProcessDrag or Release as the kind requires.
 * That data lives on between events and frames, carrying the pressed object, the drag and the
 * click count. Handlers may destroy objects or disable the system at nearly every step, so objects
 * are held through Ref and read again after calls.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/UiDraw.h"

namespace engine {

PEL_REGISTER_TYPE(EventSystem, "EventSystem");
PEL_REGISTER_TYPE(StandaloneInputModule, "StandaloneInputModule");

namespace {
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> all;
    return all;
}

constexpr float kDoubleClickSeconds = 0.3f;

// A raycast result with the extra keys needed for sorting that callers do not get to see.
struct Hit {
    RaycastResult result;
    size_t batch = 0;
    bool overlay = true;
    float cameraDepth = 0;
};
}  // namespace

Camera* RaycastResult::eventCamera() const {
    Canvas* c = canvas.Get();
    return c ? c->eventCamera() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Raycasts

void EventSystem::RaycastAllAt(Vector2 p, std::vector<RaycastResult>& out) {
    // Both lists are static to reuse their storage between calls, so nothing called from the loop
    // may start another raycast.
    static UiDrawList list;
    static std::vector<Hit> hits;
    out.clear();
    hits.clear();
    list.Build(false, true);
    const auto& batches = list.batches();
    for (size_t b = 0; b < batches.size(); ++b) {
        const UiCanvasBatch& batch = batches[b];
        Camera* cam = batch.camera;
        RectTransform* canvasRect = batch.canvas->rectTransform();
        // The view ray of the point: through the camera, or straight into an overlay.
        Vector3 origin{p.x, p.y, -1e5f}, direction{0, 0, 1};
        if (cam) {
            Ray ray = cam->ScreenPointToRay({p.x, p.y, 0});
            origin = ray.origin;
            direction = ray.direction;
        }
        for (size_t i = batch.firstItem; i < batch.firstItem + batch.itemCount; ++i) {
            const UiDrawItem& it = list.items()[i];
            Graphic* g = it.graphic;
            // Where the ray meets the plane of the graphic's rectangle, in its local space.
            const Matrix4x4& m = it.localToWorld;
            // The cross product of the local x and y axes. Its length does not matter, as it
            // cancels out in t.
            Vector3 normal = Cross(Vector3(m[0]), Vector3(m[1]));
            Vector3 planePoint(m[3]);
            float denom = Dot(normal, direction);
            // Skips a graphic seen edge-on, and one whose x or y scale is zero, which has no
            // normal at all.
            if (std::fabs(denom) < 1e-12f) continue;
            // Distance along the ray to the plane. For an overlay graphic at z = 0 the ray starts
            // at z = -100000, so t is 100000 and the hit lies at z = 0.
            float t = Dot(planePoint - origin, normal) / denom;
            // Behind the camera's ray origin. Overlays skip this test, so their depth in z never
            // hides them from the pointer.
            if (cam && t < 0) continue;
            Vector3 world = origin + direction * t;
            Vector3 local = MultiplyPoint3x4(glm::inverse(m), world);
            const Rect& r = it.rect;
            // The edges themselves count as inside.
            if (local.x < r.xMin() || local.x > r.xMax() || local.y < r.yMin() || local.y > r.yMax())
                continue;
            // The clip rectangle is in the canvas's space, not the graphic's, so the screen point
            // is converted a second time.
            if (it.clipped) {
                Vector2 c;
                if (!canvasRect ||
                    !RectTransformUtility::ScreenPointToLocalPointInRectangle(canvasRect, p, cam, c))
                    continue;
                if (c.x < it.clipRect.xMin() || c.x > it.clipRect.xMax() || c.y < it.clipRect.yMin() ||
                    c.y > it.clipRect.yMax())
                    continue;
            }
            // The graphic has the last word, asked only once the rectangle and clip tests have
            // passed.
            if (!g->Raycast(p, cam)) continue;
            Hit h;
            h.result.gameObject = g->gameObject();
            h.result.graphic = g;
            h.result.canvas = batch.canvas;
            h.result.depth = g->depth();
            h.result.sortingOrder = batch.sortingOrder;
            h.result.screenPosition = p;
            h.result.worldPosition = world;
            h.result.distance = cam ? Distance(cam->transform()->position(), world) : 0.0f;
            h.batch = b;
            h.overlay = cam == nullptr;
            h.cameraDepth = cam ? cam->depth : 0;
            hits.push_back(h);
        }
    }
    // Sorts topmost first, the reverse of drawing order: overlays lead, then cameras of higher
    // depth, then higher sorting orders.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.overlay != b.overlay) return a.overlay;
        if (!a.overlay && a.cameraDepth != b.cameraDepth) return a.cameraDepth > b.cameraDepth;
        if (a.result.sortingOrder != b.result.sortingOrder)
            return a.result.sortingOrder > b.result.sortingOrder;
        // Depth is compared only within one batch. Between batches the nearer hit wins under a
        // camera, and on a tie the batch built later comes first.
        if (a.batch == b.batch) return a.result.depth > b.result.depth;
        if (!a.overlay && a.result.distance != b.result.distance)
            return a.result.distance < b.result.distance;
        return a.batch > b.batch;
    });
    out.reserve(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        // The index is the place after sorting, so 0 is the topmost hit.
        hits[i].result.index = static_cast<int>(i);
        out.push_back(hits[i].result);
    }
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) {
    RaycastAllAt(data.position, out);
}

RaycastResult EventSystem::FindFirstRaycast(const std::vector<RaycastResult>& candidates) {
    for (const auto& r : candidates)
        if (r.isValid()) return r;
    return {};
}

// ---------------------------------------------------------------------------------------
// Lifetime and selection

EventSystem* EventSystem::current() {
    // The earliest enabled system that is still active is the current one. Disabling and enabling
    // a system again moves it to the back of the list.
    for (EventSystem* s : Systems())
        if (s->isActiveAndEnabled()) return s;
    return nullptr;
}

void EventSystem::OnEnable() {
    auto& all = Systems();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void EventSystem::OnDisable() {
    std::erase(Systems(), this);
    // Pointers held over a disabled system are forgotten without events (at the next
    // Process: a handler of this frame may still be using them).
    forgetPointers_ = true;
}

void EventSystem::SetSelectedGameObject(Object* o) {
    // A handler that changes the selection while it is being told of a change would nest the two
    // notifications, so the inner call is refused.
    if (selecting_) {
        Log::Error(
            "EventSystem: SetSelectedGameObject called while a selection change is being sent; ignored");
        return;
    }
    if (o == selected_.Get()) return;
    selecting_ = true;
    BaseEventData e(this);
    Object* old = selected_.Get();
    // Stored before any handler runs, so both OnDeselect and OnSelect already see the new
    // selection.
    selected_ = o;
    ExecuteEvents::Execute<IDeselectHandler>(old, [&](IDeselectHandler& h) { h.OnDeselect(e); });
    ExecuteEvents::Execute<ISelectHandler>(o, [&](ISelectHandler& h) { h.OnSelect(e); });
    selecting_ = false;
}

void EventSystem::DeselectIfSelectionChanged(Object* current, BaseEventData&) {
    // Compares the select handler found for the pressed object rather than the object itself, so
    // pressing a label that belongs to the selected button keeps the selection. This only clears;
    // choosing a new selection is left to others.
    Object* handler = ExecuteEvents::GetEventHandler<ISelectHandler>(current);
    if (handler != selected_.Get()) SetSelectedGameObject(nullptr);
}

PointerEventData* EventSystem::GetPointerData(int pointerId) {
    for (auto& p : pointers_)
        if (p->pointerId == pointerId) return p.get();
    return nullptr;
}

PointerEventData& EventSystem::Data(int pointerId) {
    if (PointerEventData* d = GetPointerData(pointerId)) return *d;
    // Held by unique_ptr, so references to one pointer's data stay valid when the vector grows for
    // another.
    auto d = std::make_unique<PointerEventData>(this);
    d->pointerId = pointerId;
    // Ids -2 and -3 are the right and middle buttons; other ids, fingers included, act as the left
    // button.
    d->button = pointerId == -2   ? PointerButton::Right
                : pointerId == -3 ? PointerButton::Middle
                                  : PointerButton::Left;
    pointers_.push_back(std::move(d));
    return *pointers_.back();
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    // Answers from the last processed movement, without a new raycast; an unknown pointer is over
    // nothing.
    for (auto& p : pointers_)
        if (p->pointerId == pointerId) return p->pointerEnter.Get() != nullptr;
    return false;
}

// ---------------------------------------------------------------------------------------
// Processing

void EventSystem::Process() {
    using K = PointerInputEvent::Kind;
    if (forgetPointers_) {
        pointers_.clear();
        forgetPointers_ = false;
    }
    for (const PointerInputEvent& e : Input::FramePointerEvents()) {
        // Checked for each event, since a handler of the previous one may have disabled this
        // system.
        if (!isActiveAndEnabled()) return;
        bool fresh = GetPointerData(e.pointerId) == nullptr;
        PointerEventData& d = Data(e.pointerId);
        d.Reset();
        // A new pointer starts where it first appears, so its first delta is zero and not a jump
        // from the default position.
        if (fresh) d.position = e.position;
        switch (e.kind) {
            case K::Move:
                MoveTo(d, e.position);
                ProcessDrag(d);
                break;
            case K::Down:
                MoveTo(d, e.position);
                if (!d.isPressed) Press(d);
                break;
            case K::Up:
                // The last stretch of movement is handled before the release, so a drag can still
                // begin or advance and the drop lands at the final position.
                MoveTo(d, e.position);
                ProcessDrag(d);
                if (d.isPressed) Release(d, false);
                break;
            case K::Cancel:
                // A cancel does not move the pointer; the release works with what was under it
                // before.
                if (d.isPressed) Release(d, true);
                break;
        }
        // A finger that lifted is gone: it leaves what it was over and its state is dropped.
        if (e.pointerId >= 0 && (e.kind == K::Up || e.kind == K::Cancel)) {
            HandleEnterExit(d, nullptr);
            // This frees what d refers to, so d must not be used past this point. Mouse pointers
            // have negative ids and keep their data, which the click count in Press needs.
            std::erase_if(pointers_, [&](const auto& p) { return p->pointerId == e.pointerId; });
        }
    }
    Vector2 scroll = Input::mouseScrollDelta();
    if ((scroll.x != 0 || scroll.y != 0) && isActiveAndEnabled()) {
        PointerEventData& d = Data(Input::kMousePointerId);
        d.Reset();
        d.scrollDelta = scroll;
        Vector3 mp = Input::mousePosition();
        // Raycasts again at the current position, so the scroll goes to what is under the mouse
        // now even if no move event came this frame.
        MoveTo(d, {mp.x, mp.y});
        Object* target = d.pointerCurrentRaycast.gameObject.Get();
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(d); });
        // The data outlives the frame, so the scroll is cleared to keep later events from carrying
        // it.
        d.scrollDelta = {0, 0};
    }
}

void EventSystem::MoveTo(PointerEventData& d, Vector2 position) {
    // Measured before the position is overwritten; IsPointerMoving and drag handlers depend on
    // this order.
    d.delta = position - d.position;
    d.position = position;
    RaycastAll(d, results_);
    d.pointerCurrentRaycast = FindFirstRaycast(results_);
    results_.clear();
    HandleEnterExit(d, d.pointerCurrentRaycast.gameObject.Get());
}

void EventSystem::Press(PointerEventData& d) {
    d.isPressed = true;
    d.eligibleForClick = true;
    d.delta = {0, 0};
    d.dragging = false;
    // Set before the potential-drag handler runs, so a handler that clears it lets the drag begin
    // without the threshold.
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    Object* current = d.pointerCurrentRaycast.gameObject.Get();

    // Comes before OnPointerDown, so an object that selects itself in that handler is not
    // deselected again.
    DeselectIfSelectionChanged(current, d);
    Object* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        current, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // With no down handler, the object that would take the click is remembered, so click-only
    // objects work too.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);

    float now = Time::unscaledTime();
    // Counts by the time between presses on the same object: presses at 10.0, 10.2 and 10.4
    // seconds give 1, 2 and 3, and one at 10.8 starts again at 1. Unscaled time keeps this
    // independent of the game's time scale.
    if (pressed && pressed == d.lastPress.Get() && now - d.clickTime < kDoubleClickSeconds) ++d.clickCount;
    else d.clickCount = 1;
    d.clickTime = now;

    d.pointerPress = pressed;
    d.rawPointerPress = current;
    // May differ from the pressed object, as with a button inside a scrolling list.
    d.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(current);
    if (Object* drag = d.pointerDrag.Get())
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void EventSystem::ProcessDrag(PointerEventData& d) {
    if (!d.isPressed || !d.pointerDrag.Get()) return;
    if (!d.dragging) {
        Vector2 moved = d.position - d.pressPosition;
        float threshold = static_cast<float>(pixelDragThreshold);
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 100,
        // which is not below 100, so the drag begins.
        if (d.useDragThreshold && moved.x * moved.x + moved.y * moved.y < threshold * threshold) return;
        ExecuteEvents::Execute<IBeginDragHandler>(d.pointerDrag.Get(),
                                                  [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
    }
    // A drag that began without movement sends no OnDrag yet.
    if (!d.dragging || !d.IsPointerMoving()) return;
    // Dragging something other than the pressed object takes the press away: it gets its pointer
    // up now and no click later, so dragging a list does not click the button under the finger.
    if (d.pointerPress.Get() != d.pointerDrag.Get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress.Get(),
                                                  [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    if (Object* drag = d.pointerDrag.Get())
        ExecuteEvents::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

// Sends pointer up, then a click or a drop, then the end of the drag. A cancel leaves out the
// click and the drop, but the other two are still sent, so handlers can undo their pressed and
// dragging states.
void EventSystem::Release(PointerEventData& d, bool canceled) {
    Object* pressed = d.pointerPress.Get();
    ExecuteEvents::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    Object* current = d.pointerCurrentRaycast.gameObject.Get();
    Object* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
    pressed = d.pointerPress.Get();  // handlers may have destroyed it
    // A click needs the release to be over the same click handler that was pressed, with no drag
    // of another object in between.
    if (!canceled && pressed && pressed == clickHandler && d.eligibleForClick) {
        ExecuteEvents::Execute<IPointerClickHandler>(pressed,
                                                     [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    } else if (!canceled && d.dragging && d.pointerDrag.Get()) {
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(current, [&](IDropHandler& h) { h.OnDrop(d); });
    }
    // Null if the press was lost to a drag or its object destroyed, so the next press counts as a
    // first click.
    d.lastPress = pressed;
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    d.isPressed = false;
    // By now the press is cleared, but dragging and pointerDrag are still set for OnEndDrag to
    // read; they are reset after it.
    if (d.dragging)
        if (Object* drag = d.pointerDrag.Get())
            ExecuteEvents::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    d.dragging = false;
    d.pointerDrag = nullptr;
}

void EventSystem::HandleEnterExit(PointerEventData& d, Object* target) {
    Object* old = d.pointerEnter.Get();
    // Two nulls do not return here: old is also null when the object was destroyed, and the
    // hovered list then still needs clearing.
    if (target == old && target) return;
    if (!target) {
        // Leave everything entered, innermost first.
        if (old) {
            for (Transform* t = old->transform(); t; t = t->parent())
                ExecuteEvents::Execute<IPointerExitHandler>(
                    t->gameObject(), [&](IPointerExitHandler& h) { h.OnPointerExit(d); });
        } else {
            // What it was over is gone: those of its ancestors that live still hear of it.
            std::vector<Ref<Object>> leaving;
            // Moved into a local list, so handlers cannot change what is being walked.
            leaving.swap(d.hovered);
            for (auto& o : leaving)
                ExecuteEvents::Execute<IPointerExitHandler>(
                    o.Get(), [&](IPointerExitHandler& h) { h.OnPointerExit(d); });
        }
        d.hovered.clear();
        d.pointerEnter = nullptr;
        return;
    }
    // The nearest object above both stays entered.
    Transform* common = nullptr;
    if (old)
        for (Transform* t = old->transform(); t && !common; t = t->parent())
            if (target->transform()->IsChildOf(t)) common = t;
    if (old) {
        // Leaves from the inside out and stops below the common object. Moving from button A to
        // button B in one panel sends exit to A and enter to B, while the panel hears nothing.
        for (Transform* t = old->transform(); t && t != common; t = t->parent()) {
            Object* o = t->gameObject();
            ExecuteEvents::Execute<IPointerExitHandler>(o,
                                                        [&](IPointerExitHandler& h) { h.OnPointerExit(d); });
            // Entries whose object has died are dropped along the way.
            std::erase_if(d.hovered, [&](const Ref<Object>& r) { return r.Get() == o || !r; });
        }
    } else {
        d.hovered.clear();
    }
    // Set between the exits and the enters: exit handlers still see the old object here, enter
    // handlers the new one.
    d.pointerEnter = target;
    // Enters from the target outwards, recording each object in hovered before its handler runs.
    for (Transform* t = target->transform(); t && t != common; t = t->parent()) {
        Object* o = t->gameObject();
        d.hovered.push_back(o);
        ExecuteEvents::Execute<IPointerEnterHandler>(o,
                                                     [&](IPointerEnterHandler& h) { h.OnPointerEnter(d); });
    }
}

}  // namespace engine
