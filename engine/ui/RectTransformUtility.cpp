/*
 * Converts screen points to points on a rectangle's plane and tests whether they fall inside it.
 * The containment test builds on the local conversion, which builds on the world one, so a failure
 * there passes up as false. A null camera means that screen and world x, y are the same.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>

#include "engine/render/Camera.h"

namespace engine::RectTransformUtility {

bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                        Vector3& worldPoint) {
    worldPoint = {0, 0, 0};
    if (!rect) return false;
    Vector3 origin, direction;
    if (camera) {
        Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
        origin = ray.origin;
        direction = ray.direction;
    } else {
        // Starts far back on z and looks along +z. For an unrotated rectangle at z = 0, t is 1e5
        // and the hit keeps the screen x and y.
        origin = {screenPoint.x, screenPoint.y, -1e5f};
        direction = {0, 0, 1};
    }
    Vector3 normal = rect->rotation() * Vec3::forward;
    Vector3 onPlane = rect->position();
    float denom = Dot(normal, direction);
    // The ray runs almost parallel to the plane, so dividing would give a useless or infinite
    // distance.
    if (std::fabs(denom) < 1e-8f) return false;
    float t = Dot(onPlane - origin, normal) / denom;
    // With a camera, a plane behind the ray's origin is no hit; without one, any depth counts.
    if (camera && t < 0) return false;
    worldPoint = origin + direction * t;
    return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* camera,
                                        Vector2& localPoint) {
    localPoint = {0, 0};
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    Vector3 local = rect->InverseTransformPoint(world);
    localPoint = {local.x, local.y};
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* camera) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    Rect r = rect->rect();
    // Both points are relative to the pivot, and edges count as inside.
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 WorldToScreenPoint(const Camera* camera, Vector3 worldPoint) {
    if (!camera) return {worldPoint.x, worldPoint.y};
    Vector3 s = camera->WorldToScreenPoint(worldPoint);
    return {s.x, s.y};
}

}  // namespace engine::RectTransformUtility
