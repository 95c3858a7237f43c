/*
 * Moves a content rectangle within a view by drag, wheel, inertia and spring-back, and reports the
 * result as a normalised position. UpdateBounds measures both rectangles in the view's local
 * space, and CalculateOffset uses those cached bounds to tell how far the content must go back to
 * leave no gap, so the bounds have to be refreshed first. Pointer handlers move the content
 * directly; LateUpdate then applies the spring or inertia, samples the drag velocity and raises
 * onValueChanged once if anything differs from the last recorded state.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

PEL_REGISTER_TYPE(ScrollRect, "ScrollRect");

namespace {
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    // Grows with the overshoot but stays below viewSize: in a view of 100, an overshoot of 100
    // gives about 35.5 and further pulling adds less and less. The sign of the input is kept.
    return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize *
           Mathf::Sign(overStretching);
}
}  // namespace

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport.Get()) return v;
    return AsRectTransform(transform());
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = viewRect();
    RectTransform* c = content.Get();
    viewBounds_ = view ? view->rect() : Rect{};
    if (!view || !c) {
        contentBounds_ = {};
        return;
    }
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    // Takes the extremes of all four corners because the content may be rotated or scaled relative
    // to the view.
    for (auto& w : corners) {
        Vector3 p = view->InverseTransformPoint(w);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    Rect b{x0, y0, x1 - x0, y1 - y0};
    // Content smaller than the view counts as the view's size, placed by the content's pivot.
    Vector2 pivot = c->pivot();
    if (b.width < viewBounds_.width) {
        float diff = viewBounds_.width - b.width;
        // Content 60 wide in a view of 100 with pivot 0.5 is widened by 20 on each side; with
        // pivot 0 all 40 go to the right.
        b.x -= diff * pivot.x;
        b.width = viewBounds_.width;
    }
    if (b.height < viewBounds_.height) {
        float diff = viewBounds_.height - b.height;
        b.y -= diff * pivot.y;
        b.height = viewBounds_.height;
    }
    contentBounds_ = b;
}

float ScrollRect::NormalizedAxis(int axis) const {
    float contentMin = axis == 0 ? contentBounds_.xMin() : contentBounds_.yMin();
    float viewMin = axis == 0 ? viewBounds_.xMin() : viewBounds_.yMin();
    float contentSize = axis == 0 ? contentBounds_.width : contentBounds_.height;
    float viewSize = axis == 0 ? viewBounds_.width : viewBounds_.height;
    // With nothing hidden the division below would be by zero or nearly so, hence only 0 or 1
    // comes back.
    if (contentSize <= viewSize || Mathf::Approximately(contentSize, viewSize))
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize - viewSize);
}

float ScrollRect::horizontalNormalizedPosition() const {
    // The getter is const but refreshes the cached bounds, so it is right even when the content
    // moved since the last LateUpdate.
    const_cast<ScrollRect*>(this)->UpdateBounds();
    return NormalizedAxis(0);
}

float ScrollRect::verticalNormalizedPosition() const {
    const_cast<ScrollRect*>(this)->UpdateBounds();
    return NormalizedAxis(1);
}

Vector2 ScrollRect::normalizedPosition() const {
    return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    SetNormalizedAxis(p.x, 0);
    SetNormalizedAxis(p.y, 1);
}

void ScrollRect::SetNormalizedAxis(float value, int axis) {
    RectTransform* c = content.Get();
    if (!c) return;
    UpdateBounds();
    float contentMin = axis == 0 ? contentBounds_.xMin() : contentBounds_.yMin();
    float viewMin = axis == 0 ? viewBounds_.xMin() : viewBounds_.yMin();
    float hidden =
        (axis == 0 ? contentBounds_.width - viewBounds_.width : contentBounds_.height - viewBounds_.height);
    // With content 300 and view 100, 200 are hidden, so a value of 0.25 puts the content's lower
    // edge 50 below the view's. When the content fits, hidden is 0 and each value gives the same
    // target.
    float targetMin = viewMin - value * hidden;
    Vector2 ap = c->anchoredPosition();
    float moved = ap[axis] + targetMin - contentMin;
    if (std::fabs(ap[axis] - moved) > 0.01f) {
        ap[axis] = moved;
        c->SetAnchoredPosition(ap);
        // Otherwise leftover inertia would carry the content away from the position just set.
        velocity_[axis] = 0;
        UpdateBounds();
    }
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset{0, 0};
    if (movementType == MovementType::Unrestricted) return offset;
    Vector2 min = contentBounds_.min(), max = contentBounds_.max();
    if (horizontal) {
        min.x += delta.x;
        max.x += delta.x;
        // UpdateBounds made the content at least as large as the view, so a gap opens on one side
        // at a time. For a view of 0 to 100 and content of 0 to 300, a delta of 20 leaves a gap on
        // the left and gives -20.
        if (min.x > viewBounds_.xMin()) offset.x = viewBounds_.xMin() - min.x;
        else if (max.x < viewBounds_.xMax()) offset.x = viewBounds_.xMax() - max.x;
    }
    if (vertical) {
        min.y += delta.y;
        max.y += delta.y;
        if (max.y < viewBounds_.yMax()) offset.y = viewBounds_.yMax() - max.y;
        else if (min.y > viewBounds_.yMin()) offset.y = viewBounds_.yMin() - min.y;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
    RectTransform* c = content.Get();
    if (!c) return;
    Vector2 ap = c->anchoredPosition();
    // An axis that is switched off keeps its present position, whatever the caller worked out for
    // it.
    if (!horizontal) p.x = ap.x;
    if (!vertical) p.y = ap.y;
    if (p != ap) {
        c->SetAnchoredPosition(p);
        UpdateBounds();
    }
}

void ScrollRect::UpdatePrevData() {
    RectTransform* c = content.Get();
    prevPosition_ = c ? c->anchoredPosition() : Vector2(0, 0);
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
}

void ScrollRect::OnEnable() {
    // Takes the starting state as the baseline, so enabling alone does not count as a movement.
    UpdateBounds();
    UpdatePrevData();
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c) return;
    UpdateBounds();
    float dt = Time::unscaledDeltaTime();
    Vector2 offset = CalculateOffset({0, 0});
    if (!dragging_ && (offset != Vector2(0, 0) || velocity_ != Vector2(0, 0))) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = velocity_[axis];
                float smooth = scrolling_ ? elasticity * 3 : elasticity;
                // The target is the nearest position without a gap. Wheel scrolling triples the
                // smoothing time, and the lower bound keeps an elasticity of 0 from giving a zero
                // time.
                position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed,
                                                   std::max(smooth, 1e-4f), dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity_[axis] = speed;
            } else if (inertia) {
                // Raising the rate to dt makes the decay independent of the frame rate: at 0.135,
                // a velocity of 1000 falls to 135 after one second.
                velocity_[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(velocity_[axis]) < 1) velocity_[axis] = 0;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // The offset is worked out again for the proposed position, since the one above only
            // covers where the content was.
            offset = CalculateOffset(position - c->anchoredPosition());
            position += offset;
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0) {
        Vector2 v = (c->anchoredPosition() - prevPosition_) / dt;
        // Blends towards the latest frame's speed to even out jitter: a dt of 0.02 takes in 20% of
        // the difference, and 0.1 or more takes all of it.
        velocity_ = velocity_ + (v - velocity_) * Mathf::Clamp01(dt * 10);
    }
    if (!(viewBounds_ == prevViewBounds_) || !(contentBounds_ == prevContentBounds_) ||
        c->anchoredPosition() != prevPosition_) {
        onValueChanged.Invoke(normalizedPosition());
        // Recorded after the listeners ran, so a scroll position set by a listener becomes part of
        // the baseline.
        UpdatePrevData();
    }
    scrolling_ = false;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    velocity_ = {0, 0};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !isActiveAndEnabled() || !content) return;
    UpdateBounds();
    // Stays the reference point if the conversion below fails.
    pointerStartLocal_ = {0, 0};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera(),
                                                             pointerStartLocal_);
    contentStartPosition_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != PointerButton::Left || !isActiveAndEnabled() || !content) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position,
                                                                  e.pressEventCamera(), local))
        return;
    UpdateBounds();
    // Measured from the start of the drag rather than added up per event, so rounding and clamping
    // do not build up.
    Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
    Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        // The position is already back at the edge here. An offset of -100 in a view of 100 gives
        // a delta of about -35.5, so subtracting it leaves the content 35.5 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    // The velocity is left alone, so LateUpdate can carry on with inertia or the spring from the
    // next pass.
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    UpdateBounds();
    Vector2 delta = e.scrollDelta;
    delta.y *= -1;  // wheel up shows what lies above
    if (vertical && !horizontal) {
        // A view that scrolls along one axis follows whichever wheel component is larger, so
        // either wheel direction works.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
    if (movementType == MovementType::Clamped)
        position += CalculateOffset(position - content->anchoredPosition());
    SetContentAnchoredPosition(position);
    // Lasts until the end of the next LateUpdate, which uses the softer spring meanwhile.
    scrolling_ = true;
}

}  // namespace engine
