/*
 * Bends a line renderer into a cubic Bezier curve: Remake samples the curve once for each position
 * the line already has, and both it and GetBezierPoint leave the blending to CalculateBezierPoint.
 */
#include "toolkit/BezierLine.h"

namespace Tavrik {

using engine::Vector3;

PEL_REGISTER_TYPE(BezierLine, "BezierLine");

void BezierLine::Awake() {
    // A line assigned beforehand is kept.
    if (!liner) liner = GetComponent<engine::LineRenderer>();
}

void BezierLine::Remake() {
    engine::LineRenderer* line = liner.Get();
    if (!line) return;
    const int count = line->positionCount();
    if (count == 0) return;
    const Vector3 p1 = startPoint + startDirection, p2 = endPoint + endDirection;
    for (int k = 0; k < count; ++k) {
        // Five positions give t = 0, 0.25, 0.5, 0.75 and 1; a single position would otherwise
        // divide by zero.
        float t = count > 1 ? static_cast<float>(k) / static_cast<float>(count - 1) : 0.0f;
        line->SetPosition(k, CalculateBezierPoint(t, startPoint, p1, p2, endPoint));
    }
}

Vector3 BezierLine::GetBezierPoint(Vector3 startPoint, Vector3 startDirection, Vector3 endPoint,
                                   Vector3 endDirection, float t) {
    return CalculateBezierPoint(t, startPoint, startPoint + startDirection, endPoint + endDirection,
                                endPoint);
}

Vector3 BezierLine::CalculateBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
    float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

}  // namespace Tavrik
