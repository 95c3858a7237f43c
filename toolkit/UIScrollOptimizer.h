#pragma once
// UIScrollOptimizer sits on the content rectangle of a scroll view and switches off the items
// (the content's children) that lie outside the viewport (the content's parent), so a long list
// draws only what can be seen. It re-checks four times a second of game time while its object
// is active, and once at once each time it is enabled.
//
// Each item's anchored position is taken as its leading edge: the top edge in a vertical list
// growing downwards, the left edge in a horizontal list growing rightwards. `extraOffset` widens
// the window beyond the viewport's far edge (y for vertical, x for horizontal lists).
//
// With `manageChild` (the default) an item stays active, so it keeps its place in any layout,
// and its own children are switched instead; otherwise the item itself is switched. Only
// objects whose state changes are touched, so a pass over a still list changes nothing.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"

namespace Tavrik {

class UIScrollOptimizer : public engine::Component {
public:
    enum class ScrollDirection { Horisontal = 0, Vertical = 1 };

    engine::Vector2 extraOffset{0, 0};
    bool manageChild = true;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;

    // runtime state: the content's own rectangle and the viewport's, taken on the first frame
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::RectTransform> parent;

    PEL_FIELDS_DERIVED(Component, extraOffset, manageChild, scrollDirection)

    static constexpr float kInterval = 0.25f;  // seconds of game time between passes

    // One visibility pass over the items (nothing until both rectangles are known).
    void UpdateChilderen();
    // Whether an item at anchored position `itemPosition` with size `itemSize` is in the window,
    // for content at `contentPosition` in a viewport of size `viewportSize`.
    bool IsVisible(engine::Vector2 itemPosition, engine::Vector2 itemSize, engine::Vector2 contentPosition,
                   engine::Vector2 viewportSize) const;

    void Start() override;
    void OnEnable() override;

private:
    engine::Routine Passes();
    engine::Ref<engine::RoutineState> passes_;
};

}  // namespace Tavrik
