#pragma once
// UI rectangles. A RectTransform places a rectangle inside its parent's rectangle:
//
//   anchors (anchorMin, anchorMax)  fractions of the parent rectangle; together they give the
//                                   anchor rectangle (a point when both are equal)
//   sizeDelta                       own size minus the anchor rectangle's size
//   pivot                           fraction of the own rectangle the transform's origin sits on
//   anchoredPosition                pivot position relative to the pivot-weighted anchor point
//   offsetMin / offsetMax           lower-left / upper-right corner relative to the anchor
//                                   rectangle's lower-left / upper-right corner
//
// Units are canvas units, y up. The anchored position is the truth: the transform's local
// position follows it (x and y; z is the transform's own). Moving the transform directly
// (SetPosition, SetLocalPosition, ...) updates the anchored position to match. A rectangle
// whose parent is not a rectangle sees a parent rectangle of size zero at the origin.
// In templates ({"transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
// "anchoredPosition": [0, 0], "sizeDelta": [0, 0], "pivot": [0.5, 0.5]}}) "position" gives only
// the z; "rotation" and "scale" work as for any transform.

#include <string>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class RectTransform : public Transform {
public:
    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    // The anchored position with the local z.
    Vector3 anchoredPosition3D() const {
        return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z};
    }
    Vector2 offsetMin() const { return anchoredPosition_ - sizeDelta_ * pivot_; }
    Vector2 offsetMax() const { return anchoredPosition_ + sizeDelta_ * (Vector2(1, 1) - pivot_); }

    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetAnchoredPosition3D(Vector3 v);
    // Moves the lower-left (upper-right) corner, keeping the other corner in place.
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // The rectangle in local space (relative to the pivot), resolved from the parent's.
    Rect rect() const;
    // Corners in local / world space: bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 (&corners)[4]) const;
    void GetWorldCorners(Vector3 (&corners)[4]) const;
    // Sets the size along one axis, keeping the anchors (the size delta absorbs the anchor
    // rectangle's extent).
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);
    // Anchors to one edge of the parent at `inset` from it, with the given size along that axis.
    void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);

    // The rectangle of the parent, or an empty rectangle when the parent is not a RectTransform.
    Rect parentRect() const;

    // Re-resolves the local position from the layout fields and the parent's rectangle, then
    // the children's when this rectangle changed. Runs by itself after every change through
    // this API, on creation and re-parenting; call it after writing fields behind its back.
    void ApplyLayout();

    void Awake() override;

    template <class V>
    void VisitFields(V& v) {
        Transform::VisitFields(v);
        v("anchorMin", anchorMin_);
        v("anchorMax", anchorMax_);
        v("anchoredPosition", anchoredPosition_);
        v("sizeDelta", sizeDelta_);
        v("pivot", pivot_);
    }

protected:
    void OnTransformChanged() override;
    void OnParentChanged() override;

private:
    friend class Canvas;
    static Rect Resolve(const Rect& parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta,
                        Vector2 pivot);
    // The local position the layout asks for, given the parent's rectangle.
    Vector2 LayoutLocalXY(const Rect& parent) const;
    void ApplyLayoutWithParent(const Rect& parent, bool force);
    void PushLocal(Vector2 xy);

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0, 0};
    Vector2 sizeDelta_{100, 100};
    Vector2 pivot_{0.5f, 0.5f};
    // runtime state
    Vector2 lastLocal_{0, 0};  // the local x, y this rectangle last wrote or accepted
    Rect lastRect_{};          // the rectangle as of the last layout (children follow its changes)
    bool laidOut_ = false;     // a layout ran: external moves are read back from now on
    bool pushing_ = false;     // inside PushLocal
};

// Creates an active UI object (with a RectTransform) at the root or under `parent`.
Object* CreateUIObject(std::string name, Transform* parent = nullptr);
// The object's RectTransform, or null when it has a plain transform.
RectTransform* GetRectTransform(const Object* object);
RectTransform* AsRectTransform(Transform* transform);

}  // namespace engine
