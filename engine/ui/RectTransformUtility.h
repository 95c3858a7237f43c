#pragma once
// Conversions between screen points (pixels, origin lower left, y up) and UI rectangles.
// `camera` is the camera that shows the rectangle's canvas: null for overlay canvases, whose
// world space is the screen itself.

#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Camera;

namespace RectTransformUtility {

// The point of the rectangle's plane under a screen point, in the rectangle's local space.
// False when the view ray misses the plane (parallel to it, or the plane behind the camera).
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                        Vector2& localPoint);
// The same point in world space.
bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                        Vector3& worldPoint);
// Whether the screen point falls inside the rectangle.
bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint,
                                  const Camera* camera = nullptr);
// A world point on the screen: through the camera, or the point's x, y without one.
Vector2 WorldToScreenPoint(const Camera* camera, Vector3 worldPoint);

}  // namespace RectTransformUtility
}  // namespace engine
