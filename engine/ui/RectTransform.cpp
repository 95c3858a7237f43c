/*
 * Turns anchors, size delta and pivot into rectangles and keeps the transform's local x and y in
 * step with the anchored position. The setters store layout fields, then run
 * ApplyLayoutWithParent, which writes the local position through PushLocal and descends into child
 * rectangles when the resolved rectangle changed. In the other direction, OnTransformChanged turns
 * an outside move back into an anchored position. The pushing_ flag and lastLocal_ keep the two
 * directions apart, so a write by the layout is not read back as a move.
 */
#include "engine/ui/RectTransform.h"

#include "engine/ui/UiKinds.h"

namespace engine {

PEL_REGISTER_TYPE(RectTransform, "RectTransform");

Rect RectTransform::Resolve(const Rect& parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta,
                            Vector2 pivot) {
    // For an 800 x 600 parent, anchors (0, 0) to (1, 1) and a size delta of (-20, -20) give 780 x
    // 580; a centred pivot then puts the lower-left corner at (-390, -290).
    Vector2 size = parent.size() * (anchorMax - anchorMin) + sizeDelta;
    return {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
}

Rect RectTransform::parentRect() const {
    if (auto* p = AsRectTransform(parent())) return p->rect();
    return {};
}

// Resolved afresh up the chain of parent rectangles, so the cost grows with depth, but the result
// follows the current fields even before a layout has run.
Rect RectTransform::rect() const { return Resolve(parentRect(), anchorMin_, anchorMax_, sizeDelta_, pivot_); }

Vector2 RectTransform::LayoutLocalXY(const Rect& parent) const {
    Vector2 anchorPoint = parent.min() + parent.size() * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
    return anchorPoint + anchoredPosition_;
}

void RectTransform::PushLocal(Vector2 xy) {
    Vector3 lp = localPosition();
    // Recorded before the early return and the write, so OnTransformChanged compares against the
    // position the layout asked for.
    lastLocal_ = xy;
    if (lp.x == xy.x && lp.y == xy.y) return;
    pushing_ = true;
    SetLocalPosition({xy.x, xy.y, lp.z});
    pushing_ = false;
}

void RectTransform::ApplyLayoutWithParent(const Rect& parent, bool force) {
    bool first = !laidOut_;
    laidOut_ = true;
    PushLocal(LayoutLocalXY(parent));
    Rect r = Resolve(parent, anchorMin_, anchorMax_, sizeDelta_, pivot_);
    // Children depend on this rectangle, not on where it sits, so a plain move stops here; a pivot
    // change shifts the rectangle's corner and does go on.
    if (!force && !first && r == lastRect_) return;
    lastRect_ = r;
    // Children may re-parent or be destroyed by nothing here; iterate by index all the same.
    for (size_t i = 0; i < children().size(); ++i)
        if (auto* c = AsRectTransform(children()[i])) c->ApplyLayoutWithParent(r, force);
}

void RectTransform::ApplyLayout() { ApplyLayoutWithParent(parentRect(), true); }

void RectTransform::Awake() { ApplyLayout(); }

void RectTransform::OnTransformChanged() {
    if (pushing_ || !laidOut_) return;
    Vector3 lp = localPosition();
    if (lp.x == lastLocal_.x && lp.y == lastLocal_.y) return;
    // Moved from outside the layout: the anchored position follows.
    Rect parent = parentRect();
    Vector2 anchorPoint = parent.min() + parent.size() * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
    // Inverse of LayoutLocalXY: with the anchor point at (-400, -300), a move to (-350, -280)
    // gives (50, 20).
    anchoredPosition_ = Vector2(lp.x, lp.y) - anchorPoint;
    lastLocal_ = {lp.x, lp.y};
}

void RectTransform::OnParentChanged() { ApplyLayout(); }

void RectTransform::SetAnchorMin(Vector2 v) {
    anchorMin_ = v;
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetAnchorMax(Vector2 v) {
    anchorMax_ = v;
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetPivot(Vector2 v) {
    pivot_ = v;
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetSizeDelta(Vector2 v) {
    sizeDelta_ = v;
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetAnchoredPosition3D(Vector3 v) {
    anchoredPosition_ = {v.x, v.y};
    Vector3 lp = localPosition();
    if (lp.z != v.z) {
        pushing_ = true;
        SetLocalPosition({lp.x, lp.y, v.z});
        pushing_ = false;
    }
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 d = v - offsetMin();
    sizeDelta_ -= d;
    // With pivot 0.5 and d = 10 the size loses 10 and the pivot moves by 5, which leaves the
    // opposite corner in place.
    anchoredPosition_ += d * (Vector2(1, 1) - pivot_);
    ApplyLayoutWithParent(parentRect(), false);
}
void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    sizeDelta_ += d;
    anchoredPosition_ += d * pivot_;
    ApplyLayoutWithParent(parentRect(), false);
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    int i = static_cast<int>(axis);
    Vector2 parentSize = parentRect().size();
    // A size of 200 in a parent 800 wide with anchors 0 and 1 gives a delta of -600.
    sizeDelta_[i] = size - parentSize[i] * (anchorMax_[i] - anchorMin_[i]);
    ApplyLayoutWithParent(parentRect(), false);
}

void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size) {
    int i = (edge == RectEdge::Top || edge == RectEdge::Bottom) ? 1 : 0;
    bool farEdge = edge == RectEdge::Top || edge == RectEdge::Right;
    anchorMin_[i] = anchorMax_[i] = farEdge ? 1.0f : 0.0f;
    sizeDelta_[i] = size;
    // For the right edge, inset 10, size 100 and pivot 0.5 give -60, so the rectangle spans -110
    // to -10 from that edge.
    anchoredPosition_[i] = farEdge ? -inset - size * (1 - pivot_[i]) : inset + size * pivot_[i];
    ApplyLayoutWithParent(parentRect(), false);
}

void RectTransform::GetLocalCorners(Vector3 (&corners)[4]) const {
    Rect r = rect();
    corners[0] = {r.xMin(), r.yMin(), 0};
    corners[1] = {r.xMin(), r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const {
    GetLocalCorners(corners);
    Matrix4x4 m = localToWorldMatrix();
    for (auto& c : corners)
        c = MultiplyPoint3x4(m, c);
}

Object* CreateUIObject(std::string name, Transform* parent) {
    return Object::Create(std::move(name), parent, &TypeOf<RectTransform>());
}

RectTransform* GetRectTransform(const Object* object) {
    return object ? AsRectTransform(object->transform()) : nullptr;
}

RectTransform* AsRectTransform(Transform* transform) {
    // The kind bit has to be tested first, because static_cast does no check of its own.
    return uikind::Of(transform) & uikind::kRectTransform ? static_cast<RectTransform*>(transform) : nullptr;
}

}  // namespace engine
