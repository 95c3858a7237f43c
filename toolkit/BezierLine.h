#pragma once
// Draws a cubic Bezier curve through a line renderer: every position of the line is moved
// onto the curve, evenly in the curve parameter, whenever one of the four curve properties is
// written.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/LineRenderer.h"

namespace Tavrik {

class BezierLine : public engine::Component {
public:
    engine::Ref<engine::LineRenderer> liner;  // the line it drives (the same object's by default)
    engine::Vector3 startPoint{0, 0, 0};
    engine::Vector3 startDirection{0, 0, 0};
    engine::Vector3 endPoint{0, 0, 0};
    engine::Vector3 endDirection{0, 0, 0};

    PEL_FIELDS_DERIVED(engine::Component, liner, startPoint, startDirection, endPoint, endDirection)

    engine::Vector3 StartPoint() const { return startPoint; }
    void SetStartPoint(engine::Vector3 v) { startPoint = v, Remake(); }
    engine::Vector3 StartDirection() const { return startDirection; }
    void SetStartDirection(engine::Vector3 v) { startDirection = v, Remake(); }
    engine::Vector3 EndPoint() const { return endPoint; }
    void SetEndPoint(engine::Vector3 v) { endPoint = v, Remake(); }
    engine::Vector3 EndDirection() const { return endDirection; }
    void SetEndDirection(engine::Vector3 v) { endDirection = v, Remake(); }

    // Puts the line's positions on the curve (position k at t = k / (count - 1); a line of one
    // position sits at the start point). Nothing without a line or positions.
    void Remake();

    // The curve from startPoint to endPoint with control points startPoint + startDirection
    // and endPoint + endDirection.
    static engine::Vector3 GetBezierPoint(engine::Vector3 startPoint, engine::Vector3 startDirection,
                                          engine::Vector3 endPoint, engine::Vector3 endDirection, float t);
    // (1-t)^3 p0 + 3 (1-t)^2 t p1 + 3 (1-t) t^2 p2 + t^3 p3; t is not clamped.
    static engine::Vector3 CalculateBezierPoint(float t, engine::Vector3 p0, engine::Vector3 p1,
                                                engine::Vector3 p2, engine::Vector3 p3);

    void Awake() override;
};

}  // namespace Tavrik
