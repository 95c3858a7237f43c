#pragma once
// TransformEx: extension operations on transforms, their children and UI rectangles. The
// extended transform comes first; operations that change it return it so that calls chain
// (the UI rectangle setters return it as a rectangle, or null when it is a plain transform).
//
// Every operation accepts a null transform and then does nothing and returns a neutral value
// (null, 0, -1 or a zero vector). Everything runs on the main thread and never logs.
//
// Rectangle edges are numbered as the engine numbers them (engine::RectEdge): left 0,
// right 1, top 2, bottom 3. Screen points are pixels with (0, 0) at the lower left; without a
// camera, world space is taken to be screen space (a screen overlay canvas).

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace engine {
class Camera;
class Canvas;
}  // namespace engine

namespace Tavrik::TransformEx {

// ---------------------------------------------------------------------------------------
// Values and placement

// Copies local scale, local rotation and local position, in that order; when both are UI
// rectangles, then also the upper anchor, the lower anchor, the size delta and the 3D anchored
// position, in that order. Returns self.
engine::Transform* CopyValuesFrom(engine::Transform* self, const engine::Transform* source);

// Component-wise products.
inline engine::Vector2 Scale(engine::Vector2 self, float x, float y) { return {self.x * x, self.y * y}; }
inline engine::Vector3 Scale(engine::Vector3 self, float x, float y, float z) {
    return {self.x * x, self.y * y, self.z * z};
}
// Multiplies the local scale component-wise. Returns self.
engine::Transform* Scale(engine::Transform* self, engine::Vector3 factors);
engine::Transform* Scale(engine::Transform* self, float x, float y, float z);
// Multiplies the local position component-wise. Returns self.
engine::Transform* ScaleLocalPosition(engine::Transform* self, float x, float y, float z);
// Sets the world position. Returns self.
engine::Transform* SetPosition(engine::Transform* self, float x, float y, float z);
// Local position, then local rotation. Returns self.
engine::Transform* SetLocalPositionAndRotation(engine::Transform* self, engine::Vector3 position,
                                               engine::Quaternion rotation);
// Re-parents keeping the local values, then restores what is held from before: the local
// scale, the world rotation, the world position, in that order. Returns self.
engine::Transform* SetParent(engine::Transform* self, engine::Transform* parent, bool holdPosition,
                             bool holdScale, bool holdRotation);
// Re-parents keeping the local values, then sets the local scale and the local position.
// Returns self.
engine::Transform* SetParent(engine::Transform* self, engine::Transform* parent,
                             engine::Vector3 localPosition, engine::Vector3 localScale);
// Turns to look at (world position + forward) with `up` as the up direction. Returns self.
engine::Transform* LookDirection(engine::Transform* self, engine::Vector3 forward,
                                 engine::Vector3 up = engine::Vec3::up);

// ---------------------------------------------------------------------------------------
// Children

// Number of children whose own active flag is set.
int GetActiveChildCount(const engine::Transform* self);
// Index of the first child whose own active flag is set; -1 when none.
int GetActiveChild(const engine::Transform* self);
// The child at `index` active and every other child inactive (all inactive when `index` is
// out of range). Returns self.
engine::Transform* SetActiveChild(engine::Transform* self, int index);
// Every child's active flag set to `active`; only children whose flag differs are switched.
// Returns self.
engine::Transform* SetChilderenActive(engine::Transform* self, bool active);

// Detaches the object from its parent (so it leaves the parent's child list at once),
// deactivates it and destroys it.
void DestroyNow(engine::Transform* self);
// count 0: nothing. count < 0: destroys (DestroyNow) every child from `startIndex` on.
// count > 0: destroys up to `count` children from `startIndex`, never more than exist from
// there. A negative start counts as 0. Returns self.
engine::Transform* RemoveChildren(engine::Transform* self, int startIndex = 0, int count = -1);
// Keeps only the child at index `except`: destroys the first `except` children, then every
// child after the first remaining one. With `except` out of range no child is kept.
// Returns self.
engine::Transform* RemoveChildrenBut(engine::Transform* self, int except);
// Destroys every child that is neither at index `except1` nor at `except2`, without
// detaching them first. Returns self.
engine::Transform* RemoveChildrenBut(engine::Transform* self, int except1, int except2);

// The engine's child lookup of `childName` on self (direct children; "/" separates path
// levels) when it finds one and, with `justActivates`, that one is active in the hierarchy;
// otherwise the first result of the same search on each child in order (depth first); null
// when none.
engine::Transform* FindRecursive(const engine::Transform* self, std::string_view childName,
                                 bool justActivates = false);

// The T of the child at `index`, or else the first T below that child on an active object;
// null when there is no such child or T.
template <class T>
T* GetChild(const engine::Transform* self, int index) {
    if (!self || index < 0 || index >= self->childCount()) return nullptr;
    const engine::Object* child = self->children()[static_cast<size_t>(index)]->gameObject();
    if (T* own = child->GetComponent<T>()) return own;
    return child->GetComponentInChildren<T>(false);
}

// Without `inactives`: the engine's upward search, which looks at active objects only. With
// it: the first T on self or an ancestor, from self upwards, whatever their active state.
template <class T>
T* GetComponentInParent(const engine::Transform* self, bool inactives) {
    if (!self) return nullptr;
    return self->gameObject()->GetComponentInParent<T>(inactives);
}

// ---------------------------------------------------------------------------------------
// UI rectangles

// The transform as a UI rectangle, or null.
engine::RectTransform* AsRectTransform(engine::Transform* self);
// The 3D anchored position (zero for a plain transform).
engine::Vector3 GetAnchordPosition(const engine::Transform* self);
engine::RectTransform* SetAnchordPosition(engine::Transform* self, engine::Vector3 pos);
engine::RectTransform* SetAnchordPosition(engine::Transform* self, float x, float y, float z);
// Replace one component of the anchored position, keeping the others.
engine::RectTransform* SetAnchordPositionX(engine::Transform* self, float x);
engine::RectTransform* SetAnchordPositionY(engine::Transform* self, float y);
// Size along an axis with the current anchors (canvas units); the size sets the width first.
engine::RectTransform* SetAnchordWidth(engine::Transform* self, float width);
engine::RectTransform* SetAnchordHeight(engine::Transform* self, float height);
engine::RectTransform* SetAnchordSize(engine::Transform* self, float width, float height);

// Inset of an edge from the matching edge of the anchor rectangle, as the offsets hold it:
// left = offsetMin.x, right = -offsetMax.x, top = -offsetMax.y, bottom = offsetMin.y; 0 for
// any other edge value or a plain transform.
float GetEdge(const engine::Transform* self, engine::RectEdge edge);
// Moves one edge so that GetEdge gives `value`, keeping the opposite edge and the other axis;
// nothing for any other edge value.
engine::RectTransform* SetEdge(engine::Transform* self, engine::RectEdge edge, float value);

// Self's world position taken to the screen and into `target`'s local space, without a
// camera, as a 3-vector with z 0 (zero when `target` is not a UI rectangle or faces edge-on).
engine::Vector3 GetAnchordPositionInRect(const engine::Transform* self, engine::Transform* target);
// The centre of self's four world corners taken to the screen with `camera` and then into
// `destination`'s local space with `camera` (null: none). Zero when either is not a UI
// rectangle or the screen point does not meet the destination's plane.
engine::Vector2 LocalPointToLocalPointInRectangle(const engine::Transform* self,
                                                  engine::Transform* destination,
                                                  const engine::Camera* camera);
// `worldPoint` taken to the screen with `camera` (the main camera when null), then into
// self's local space with that camera, or with none when `canvas` renders as a screen overlay.
// Zero when self is not a UI rectangle or the point does not meet its plane.
engine::Vector2 WorldPointToLocalPoint(engine::Transform* self, engine::Vector3 worldPoint,
                                       const engine::Camera* camera = nullptr,
                                       const engine::Canvas* canvas = nullptr);

}  // namespace Tavrik::TransformEx
