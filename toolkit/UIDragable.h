#pragma once
// UIDragable turns pointer drags on a UI element into a target position in its parent's local
// space, optionally snapped to a grid and kept inside a box, and reports the drag's phases to
// `OnStateChanged`. It does not move the element: the listener reads `Position` and decides.
//
//   auto* drag = card->AddComponent<UIDragable>();  // the element needs a raycast target
//   drag->snap = {true, {10, 10}};
//   drag->OnStateChanged = [drag](UIDragable::State s) {
//       if (s == UIDragable::State::Dragging) drag->rectTransform()->SetAnchoredPosition(drag->Position);
//   };
//
// The pointer keeps the grip it took: `offset` (element minus pointer) is taken when the drag
// begins and added to every later pointer position. Snapping rounds each axis to the nearest
// multiple of its step, halves to even; the box clamps after snapping. While `IsFreezed`,
// moves are ignored but the start and end are still reported. One element at a time is the
// process-wide `current` (set by its first move); CancelDrag() ends that drag at its next move.

#include <functional>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace Tavrik {

class UIDragable : public engine::Component,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
public:
    // Grid snapping; a step of 0 (or less) on an axis leaves that axis unsnapped.
    struct Snap {
        bool activated = false;
        engine::Vector2 threshold{1, 1};  // the grid step per axis
        PEL_FIELDS(activated, threshold)
    };
    // The box the position is clamped to, per axis [min, max].
    struct Bound {
        bool activated = false;
        engine::Vector2 min{0, 0};
        engine::Vector2 max{0, 0};
        PEL_FIELDS(activated, min, max)
    };
    enum class State { StartDrag = 0, Dragging = 1, EndDrag = 2 };

    Snap snap;
    Bound bound;
    // Drag phase listener (never called when empty).
    std::function<void(State)> OnStateChanged = [](State) {};
    engine::Vector2 offset{0, 0};  // element position minus the pointer's, taken at the start
    bool IsFreezed = false;
    engine::Vector2 Position{0, 0};  // the latest target position, parent's local space
    engine::Vector2 Delta{0, 0};     // the pointer's latest movement, screen pixels

    PEL_FIELDS_DERIVED(Component, snap, bound, IsFreezed)

    // The element being dragged (null when none), and whether a cancel of its drag is pending.
    static inline engine::Ref<UIDragable> current;
    static inline bool cancelDrag = false;

    // Asks the current drag, if any, to end at its next move.
    static void CancelDrag();

    bool IsDragging() const { return current.Get() == this; }

    // The element's own rectangle and its parent's (null when not UI rectangles).
    engine::RectTransform* rectTransform() const;
    engine::RectTransform* parentRectTransform() const;

    // Snapping then clamping, as applied to a pointer target `p` (parent space, offset added).
    engine::Vector2 Constrain(engine::Vector2 p) const;

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

private:
    engine::Vector2 PointerInParent(const engine::PointerEventData& e) const;
    void Report(State state);
};

}  // namespace Tavrik
