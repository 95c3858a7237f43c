/*
 * Evaluates cubic Bezier curves: the overloads taking directions or transforms reduce their input
 * to four control points and end in the first one.
 */
#include "gameplay/Bezier.h"

#include "engine/core/Object.h"

namespace Tavrik {

using engine::Vector3;

Vector3 Bezier::GetPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
    float a = 1.0f - t;
    return a * a * a * p0 + 3.0f * a * a * t * p1 + 3.0f * a * t * t * p2 + t * t * t * p3;
}

Vector3 Bezier::GetPoint(Vector3 startPoint, Vector3 startDirection, Vector3 endPoint, Vector3 endDirection,
                         float t) {
    return GetPoint(t, startPoint, startPoint + startDirection, endPoint + endDirection, endPoint);
}

Vector3 Bezier::GetPoint(const engine::Transform& start, const engine::Transform& end, float power, float t) {
    Vector3 from = start.position();
    Vector3 to = end.position();
    float d = engine::Distance(from, to);
    // The end tangent is negated because it is an offset back from the end point. With the ends 10
    // apart and power 0.5, the control points lie 5 units in front of the start and 5 behind the
    // end.
    return GetPoint(from, start.forward() * d * power, to, -end.forward() * d * power, t);
}

Vector3 Bezier::GetPoint(const engine::Transform& startTransform, float startPower,
                         const engine::Transform& endTransform, float endPower, float t) {
    return GetPoint(startTransform.position(), startTransform.forward() * startPower, endTransform.position(),
                    -endTransform.forward() * endPower, t);
}

}  // namespace Tavrik
