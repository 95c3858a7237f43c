#pragma once
// A scroll view: drags (and the mouse wheel) move the content rectangle inside the viewport.
// Normalised position: 0 shows the content's left / bottom edge, 1 its right / top edge.
// Elastic movement lets the content overshoot while dragged and springs back; Clamped keeps
// it inside; inertia keeps it moving after a drag, slowing by `decelerationRate` per second.
// Movement runs on unscaled time.

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // the scroll view's own rectangle when not set
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    float scrollSensitivity = 1;

    // Raised with the normalised position whenever the content or the view moved.
    Event<Vector2> onValueChanged;

    PEL_FIELDS_DERIVED(Component, content, viewport, horizontal, vertical, movementType, elasticity, inertia,
                       decelerationRate, scrollSensitivity)

    RectTransform* viewRect() const;
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedAxis(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedAxis(v, 1); }
    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = {0, 0}; }
    bool isDragging() const { return dragging_; }

    void OnEnable() override;
    void LateUpdate() override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

private:
    void UpdateBounds();
    float NormalizedAxis(int axis) const;
    void SetNormalizedAxis(float value, int axis);
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 p);
    void UpdatePrevData();
    // Bounds in the view rectangle's local space.
    Rect viewBounds_{}, contentBounds_{};
    Rect prevViewBounds_{}, prevContentBounds_{};
    Vector2 prevPosition_{0, 0};
    Vector2 velocity_{0, 0};
    Vector2 pointerStartLocal_{0, 0};
    Vector2 contentStartPosition_{0, 0};
    bool dragging_ = false;
    bool scrolling_ = false;
};

}  // namespace engine
