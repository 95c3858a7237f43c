#pragma once
// Cubic Bezier curve maths. None of the operations clamps `t`; values outside [0, 1] extend
// the curve beyond its end points.

#include "engine/math/Math.h"

namespace engine {
class Transform;
}

namespace Tavrik {

struct Bezier {
    // (1-t)^3 p0 + 3 (1-t)^2 t p1 + 3 (1-t) t^2 p2 + t^3 p3.
    static engine::Vector3 GetPoint(float t, engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2,
                                    engine::Vector3 p3);
    // The curve from `startPoint` to `endPoint` with control points startPoint + startDirection
    // and endPoint + endDirection (the end direction points back from the end).
    static engine::Vector3 GetPoint(engine::Vector3 startPoint, engine::Vector3 startDirection,
                                    engine::Vector3 endPoint, engine::Vector3 endDirection, float t);
    // Between two transforms' world positions, leaving `start` along its forward axis and
    // arriving at `end` along its forward axis; both tangents are the distance between the
    // two positions times `power`.
    static engine::Vector3 GetPoint(const engine::Transform& start, const engine::Transform& end, float power,
                                    float t);
    // As above with explicit tangent lengths for each end.
    static engine::Vector3 GetPoint(const engine::Transform& startTransform, float startPower,
                                    const engine::Transform& endTransform, float endPower, float t);
};

}  // namespace Tavrik
