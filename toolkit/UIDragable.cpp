/*
 * Turns pointer positions into a constrained target position. The begin handler stores the grip
 * offset; each move converts the pointer into the parent's space, adds that offset and constrains
 * the sum; the end handler clears the shared drag state. A cancel is only a flag, which the next
 * move turns into an end.
 */
#include "toolkit/UIDragable.h"
#include "toolkit/testing/Reset.h"

#include "engine/ui/RectTransformUtility.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UIDragable, "Tavrik.UIDragable");

using engine::Vector2;

// Without a current drag the request is dropped, so no stale flag ends a later drag at its first
// move.
void UIDragable::CancelDrag() {
    if (current.Get()) cancelDrag = true;
}

engine::RectTransform* UIDragable::rectTransform() const { return engine::AsRectTransform(transform()); }

engine::RectTransform* UIDragable::parentRectTransform() const {
    engine::Transform* p = transform()->parent();
    return p ? engine::AsRectTransform(p) : nullptr;
}

Vector2 UIDragable::PointerInParent(const engine::PointerEventData& e) const {
    const engine::Camera* camera = e.enterEventCamera();
    if (!camera) camera = e.pressEventCamera();
    Vector2 local{0, 0};  // stays at the origin when the pointer misses the parent's plane
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(parentRectTransform(), e.position,
                                                                     camera, local);
    return local;
}

Vector2 UIDragable::Constrain(Vector2 p) const {
    if (snap.activated) {
        // Rounding halves to even; a zero step would divide by zero, so that axis stays free.
        if (snap.threshold.x > 0) p.x = snap.threshold.x * engine::Mathf::Round(p.x / snap.threshold.x);
        if (snap.threshold.y > 0) p.y = snap.threshold.y * engine::Mathf::Round(p.y / snap.threshold.y);
    }
    // With a step of 10, 47 snaps to 50; a box maximum of 45 then gives 45, so the result may lie
    // off the grid.
    if (bound.activated) {
        p.x = engine::Mathf::Clamp(p.x, bound.min.x, bound.max.x);
        p.y = engine::Mathf::Clamp(p.y, bound.min.y, bound.max.y);
    }
    return p;
}

void UIDragable::Report(State state) {
    if (OnStateChanged) OnStateChanged(state);
}

void UIDragable::OnBeginDrag(engine::PointerEventData& e) {
    engine::RectTransform* own = rectTransform();
    Vector2 anchored = own ? own->anchoredPosition() : Vector2{0, 0};
    offset = anchored - PointerInParent(e);
    Report(State::StartDrag);
}

void UIDragable::OnDrag(engine::PointerEventData& e) {
    // Tested before the freeze check, so a drag frozen midway can still be cancelled.
    if (cancelDrag) {
        e.pointerDrag = nullptr;  // the event system sends no end of its own now
        OnEndDrag(e);
        return;
    }
    if (IsFreezed) return;
    current = this;
    Position = Constrain(PointerInParent(e) + offset);
    Delta = e.delta;
    Report(State::Dragging);
}

void UIDragable::OnEndDrag(engine::PointerEventData&) {
    cancelDrag = false;
    // Cleared before the report, so the listener already sees IsDragging() return false at
    // EndDrag.
    current = nullptr;
    Report(State::EndDrag);
}

}  // namespace Tavrik

// Test support (toolkit/testing/Reset.h): forgets the state above.
void pel::testing::ResetDragging() {
    Tavrik::UIDragable::current = nullptr;
    Tavrik::UIDragable::cancelDrag = false;
}
