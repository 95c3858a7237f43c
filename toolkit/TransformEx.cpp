/*
 * Helpers that place transforms, manage their children and convert between UI rectangles. Most of
 * the placement and child helpers accept a null transform and return the one they were given, so
 * calls can be chained. Operations that switch children on or off work from a snapshot of weak
 * references, because callbacks may alter the live list. The rectangle helpers first cast to
 * RectTransform; the setters return that cast pointer, and the getters and conversions give zero
 * when the cast fails.
 */
#include "toolkit/TransformEx.h"

#include <algorithm>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "toolkit/GameObjectEx.h"

namespace Tavrik::TransformEx {

using engine::Camera;
using engine::Object;
using engine::RectEdge;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;
using engine::RectTransformUtility::ScreenPointToLocalPointInRectangle;
using engine::RectTransformUtility::WorldToScreenPoint;

namespace {

// The children as they are now, held weakly: switching or destroying one runs callbacks that
// may change the list or destroy siblings.
std::vector<engine::Ref<Transform>> SnapshotChildren(const Transform* self) {
    // The snapshot fixes each child's index at the time of the call. A child destroyed later gives
    // null from Get(), so users of the list must test each entry.
    std::vector<engine::Ref<Transform>> children;
    children.reserve(self->children().size());
    for (Transform* child : self->children())
        children.emplace_back(child);
    return children;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Values and placement

Transform* CopyValuesFrom(Transform* self, const Transform* source) {
    if (!self || !source) return self;
    self->SetLocalScale(source->localScale());
    self->SetLocalRotation(source->localRotation());
    self->SetLocalPosition(source->localPosition());
    // The rectangle fields are copied only when both sides are rectangles; otherwise the three
    // local values above are all that is transferred. Anchors and size go in before the anchored
    // position, which is measured from the anchors.
    auto* to = engine::AsRectTransform(self);
    auto* from = dynamic_cast<const RectTransform*>(source);
    if (to && from) {
        to->SetAnchorMax(from->anchorMax());
        to->SetAnchorMin(from->anchorMin());
        to->SetSizeDelta(from->sizeDelta());
        to->SetAnchoredPosition3D(from->anchoredPosition3D());
    }
    return self;
}

Transform* Scale(Transform* self, Vector3 factors) {
    // Multiplies the present scale rather than replacing it, so repeated calls add up: scaling by
    // 2 twice gives 4 times the size.
    if (self) self->SetLocalScale(self->localScale() * factors);
    return self;
}

Transform* Scale(Transform* self, float x, float y, float z) { return Scale(self, Vector3{x, y, z}); }

Transform* ScaleLocalPosition(Transform* self, float x, float y, float z) {
    // Stretches the offset from the parent and leaves the object's own scale alone: (1, 2, 3) with
    // factors (2, 1, 0) becomes (2, 2, 0).
    if (self) self->SetLocalPosition(self->localPosition() * Vector3{x, y, z});
    return self;
}

Transform* SetPosition(Transform* self, float x, float y, float z) {
    if (self) self->SetPosition({x, y, z});
    return self;
}

Transform* SetLocalPositionAndRotation(Transform* self, Vector3 position, engine::Quaternion rotation) {
    if (!self) return self;
    self->SetLocalPosition(position);
    self->SetLocalRotation(rotation);
    return self;
}

Transform* SetParent(Transform* self, Transform* parent, bool holdPosition, bool holdScale,
                     bool holdRotation) {
    if (!self) return self;
    // Position and rotation are read in world space before the parent changes, since afterwards
    // the getters would answer for the new parent. The scale held is the local one, so the size
    // seen in the world can still change under a scaled parent.
    Vector3 position = self->position();
    engine::Quaternion rotation = self->rotation();
    Vector3 scale = self->localScale();
    self->SetParent(parent, false);
    if (holdScale) self->SetLocalScale(scale);
    if (holdRotation) self->SetRotation(rotation);
    if (holdPosition) self->SetPosition(position);
    return self;
}

Transform* SetParent(Transform* self, Transform* parent, Vector3 localPosition, Vector3 localScale) {
    if (!self) return self;
    self->SetParent(parent, false);
    self->SetLocalScale(localScale);
    self->SetLocalPosition(localPosition);
    return self;
}

Transform* LookDirection(Transform* self, Vector3 forward, Vector3 up) {
    // LookAt takes a point, not a direction, so the direction is added to the position: from (1,
    // 0, 0), forward (0, 0, 1) looks at (1, 0, 1).
    if (self) self->LookAt(self->position() + forward, up);
    return self;
}

// ---------------------------------------------------------------------------------------
// Children

int GetActiveChildCount(const Transform* self) {
    // Counts each child's own switch, so children count as active even while a parent is switched
    // off.
    if (!self) return 0;
    return static_cast<int>(std::ranges::count_if(
        self->children(), [](const Transform* child) { return child->gameObject()->activeSelf(); }));
}

int GetActiveChild(const Transform* self) {
    if (!self) return -1;
    const auto& children = self->children();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->gameObject()->activeSelf()) return static_cast<int>(i);
    // No child is switched on, or there are no children; -1 can be passed on to SetActiveChild,
    // which then switches every child off.
    return -1;
}

Transform* SetActiveChild(Transform* self, int index) {
    if (!self) return self;
    auto children = SnapshotChildren(self);
    // Goes in child order, so with index 2 children 0 and 1 are switched off before child 2 comes
    // on, and the later ones go off after it. An index outside the list leaves none active.
    for (size_t i = 0; i < children.size(); ++i)
        if (Transform* child = children[i].Get())
            child->gameObject()->SetActive(static_cast<int>(i) == index);
    return self;
}

Transform* SetChilderenActive(Transform* self, bool active) {
    if (!self) return self;
    for (auto& ref : SnapshotChildren(self)) {
        Transform* child = ref.Get();
        // Children already in the wanted state are left out, so SetActive is called only where
        // something changes.
        if (child && child->gameObject()->activeSelf() != active) child->gameObject()->SetActive(active);
    }
    return self;
}

void DestroyNow(Transform* self) {
    if (self) GameObjectEx::DestroyNow(self->gameObject());
}

Transform* RemoveChildren(Transform* self, int startIndex, int count) {
    if (!self || count == 0) return self;
    startIndex = std::max(startIndex, 0);
    int available = self->childCount() - startIndex;
    // A negative count means all children from startIndex on. With 5 children, start 3 and count
    // 4, two are available and two go. A start beyond the end makes `n` negative or zero, and the
    // loop does not run. The loop also tests the live child count, as callbacks may remove further
    // children.
    int n = count < 0 ? available : std::min(count, available);
    // Each destroyed child leaves the list at once, so the next one moves up to startIndex.
    for (int i = 0; i < n && startIndex < self->childCount(); ++i)
        GameObjectEx::DestroyNow(self->children()[static_cast<size_t>(startIndex)]->gameObject());
    return self;
}

Transform* RemoveChildrenBut(Transform* self, int except) {
    if (!self) return self;
    // When `except` names no child there is nothing to keep, so all of them are removed.
    if (except < 0 || except >= self->childCount()) return RemoveChildren(self, 0, -1);
    // With 5 children and except 2, this removes children 0 and 1, which moves the kept child to
    // index 0. The next call then clears everything from index 1. It works only because
    // RemoveChildren takes children out of the list at once.
    RemoveChildren(self, 0, except);
    return RemoveChildren(self, 1, -1);
}

Transform* RemoveChildrenBut(Transform* self, int except1, int except2) {
    if (!self) return self;
    // Both indexes refer to the list as it was at the call, so they stay right whether or not the
    // live list shrinks during the loop. They may be equal or out of range; such an index protects
    // no further child.
    auto children = SnapshotChildren(self);
    for (size_t i = 0; i < children.size(); ++i) {
        int index = static_cast<int>(i);
        if (index == except1 || index == except2) continue;
        if (Transform* child = children[i].Get()) engine::Destroy(child->gameObject());
    }
    return self;
}

Transform* FindRecursive(const Transform* self, std::string_view childName, bool justActivates) {
    if (!self) return nullptr;
    // This level is asked before going deeper, and then each child's subtree is searched
    // completely before the next child's. With `justActivates`, an inactive hit does not end the
    // search.
    Transform* found = self->Find(childName);
    if (found && (!justActivates || found->gameObject()->activeInHierarchy())) return found;
    for (const Transform* child : self->children())
        if (Transform* deeper = FindRecursive(child, childName, justActivates)) return deeper;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// UI rectangles

RectTransform* AsRectTransform(Transform* self) { return engine::AsRectTransform(self); }

Vector3 GetAnchordPosition(const Transform* self) {
    auto* rect = dynamic_cast<const RectTransform*>(self);
    // A plain transform gives the same zero as a rectangle placed at its anchor, so the result
    // alone does not tell them apart.
    return rect ? rect->anchoredPosition3D() : Vector3{0, 0, 0};
}

RectTransform* SetAnchordPosition(Transform* self, Vector3 pos) {
    RectTransform* rect = engine::AsRectTransform(self);
    if (rect) rect->SetAnchoredPosition3D(pos);
    return rect;
}

RectTransform* SetAnchordPosition(Transform* self, float x, float y, float z) {
    return SetAnchordPosition(self, Vector3{x, y, z});
}

RectTransform* SetAnchordPositionX(Transform* self, float x) {
    RectTransform* rect = engine::AsRectTransform(self);
    // The other axis is read back and written unchanged, because the setter takes both at once.
    if (rect) rect->SetAnchoredPosition({x, rect->anchoredPosition().y});
    return rect;
}

RectTransform* SetAnchordPositionY(Transform* self, float y) {
    RectTransform* rect = engine::AsRectTransform(self);
    if (rect) rect->SetAnchoredPosition({rect->anchoredPosition().x, y});
    return rect;
}

RectTransform* SetAnchordWidth(Transform* self, float width) {
    RectTransform* rect = engine::AsRectTransform(self);
    // Asks for a final width under the present anchors. Writing sizeDelta instead would give a
    // different width whenever the anchors are apart, as it is then relative to the parent.
    if (rect) rect->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, width);
    return rect;
}

RectTransform* SetAnchordHeight(Transform* self, float height) {
    RectTransform* rect = engine::AsRectTransform(self);
    if (rect) rect->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, height);
    return rect;
}

RectTransform* SetAnchordSize(Transform* self, float width, float height) {
    // The result is dropped because the height call below returns the same rectangle.
    SetAnchordWidth(self, width);
    return SetAnchordHeight(self, height);
}

// Gives the inset from the anchor on that side, positive towards the inside. The offsets at the
// right and top are negative when inside, so their sign is turned: offsetMax (-10, -20) gives
// Right 10 and Top 20.
float GetEdge(const Transform* self, RectEdge edge) {
    auto* rect = dynamic_cast<const RectTransform*>(self);
    if (!rect) return 0;
    switch (edge) {
        case RectEdge::Left:
            return rect->offsetMin().x;
        case RectEdge::Right:
            return -rect->offsetMax().x;
        case RectEdge::Top:
            return -rect->offsetMax().y;
        case RectEdge::Bottom:
            return rect->offsetMin().y;
    }
    return 0;
}

RectTransform* SetEdge(Transform* self, RectEdge edge, float value) {
    RectTransform* rect = engine::AsRectTransform(self);
    if (!rect) return rect;
    // Both corners are read first because each setter takes a whole corner, and the coordinate not
    // asked for must go back as it was. The signs mirror GetEdge: Right with 10 writes offsetMax.x
    // = -10, and GetEdge then returns 10.
    Vector2 lower = rect->offsetMin();
    Vector2 upper = rect->offsetMax();
    switch (edge) {
        case RectEdge::Left:
            rect->SetOffsetMin({value, lower.y});
            break;
        case RectEdge::Right:
            rect->SetOffsetMax({-value, upper.y});
            break;
        case RectEdge::Top:
            rect->SetOffsetMax({upper.x, -value});
            break;
        case RectEdge::Bottom:
            rect->SetOffsetMin({lower.x, value});
            break;
    }
    return rect;
}

Vector3 GetAnchordPositionInRect(const Transform* self, Transform* target) {
    RectTransform* rect = engine::AsRectTransform(target);
    if (!self || !rect) return {0, 0, 0};
    Vector2 local;
    // Null is passed as the camera both ways, so world coordinates are treated as screen pixels,
    // as on an overlay canvas. The point converted is the transform's position, not the middle of
    // its rectangle.
    ScreenPointToLocalPointInRectangle(rect, WorldToScreenPoint(nullptr, self->position()), nullptr, local);
    return {local.x, local.y, 0};
}

Vector2 LocalPointToLocalPointInRectangle(const Transform* self, Transform* destination,
                                          const Camera* camera) {
    auto* from = dynamic_cast<const RectTransform*>(self);
    RectTransform* to = engine::AsRectTransform(destination);
    if (!from || !to) return {0, 0};
    Vector3 corners[4];
    from->GetWorldCorners(corners);
    // Averaging the corners gives the middle of the rectangle wherever its pivot lies: corners (0,
    // 0), (0, 2), (4, 2) and (4, 0) give (2, 1). The same camera must serve both steps below, to
    // the screen and back.
    Vector3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) / 4.0f;
    Vector2 local;
    ScreenPointToLocalPointInRectangle(to, WorldToScreenPoint(camera, centre), camera, local);
    return local;
}

Vector2 WorldPointToLocalPoint(Transform* self, Vector3 worldPoint, const Camera* camera,
                               const engine::Canvas* canvas) {
    RectTransform* rect = engine::AsRectTransform(self);
    if (!rect) return {0, 0};
    const Camera* cam = camera ? camera : Camera::main();
    // The render mode is taken from the root canvas, so a nested canvas may be passed. Without a
    // canvas the target is treated as not being an overlay.
    const engine::Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
    bool isOverlay = root && root->renderMode == engine::RenderMode::ScreenSpaceOverlay;
    Vector2 local;
    // The world point is projected by the camera in either case. An overlay rectangle already lies
    // in screen pixels, so the way back uses no camera there; other modes need the same one again.
    ScreenPointToLocalPointInRectangle(rect, WorldToScreenPoint(cam, worldPoint), isOverlay ? nullptr : cam,
                                       local);
    return local;
}

}  // namespace Tavrik::TransformEx
