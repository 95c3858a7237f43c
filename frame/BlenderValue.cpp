/*
 * Moves current values towards their destinations one step at a time, either by a fraction of the
 * remaining gap or by a fixed distance. The caller supplies the frame time and keeps calling
 * Update until it returns false.
 */
#include "frame/BlenderValue.h"

#include <cmath>

namespace Tavrik {

using engine::Vector2;
using engine::Vector3;
using engine::Mathf::Approximately;

namespace {
float StepFraction(float speed, float deltaTime) { return engine::Mathf::Clamp01(speed * deltaTime); }
}  // namespace

bool BlenderValue::Update(float deltaTime) {
    if (Approximately(current, destination)) return false;
    current += (destination - current) * StepFraction(speed, deltaTime);
    if (Approximately(current, destination)) current = destination;
    // The step that lands also returns true, so a caller acting only on true still applies the
    // final value.
    return true;
}

bool BlenderVector2::Update(float deltaTime) {
    if (Approximately(current.x, destination.x) && Approximately(current.y, destination.y)) return false;
    if (blendMode == BlendMode::StaticSpeed) {
        Vector2 gap = destination - current;
        float distance = std::sqrt(gap.x * gap.x + gap.y * gap.y);
        float maxStep = speed * deltaTime;
        // Landing at zero distance avoids dividing by it. Otherwise a gap of (3, 4) with a maxStep
        // of 1 moves by (0.6, 0.8).
        if (distance <= maxStep || distance == 0) current = destination;
        else current += gap / distance * maxStep;
    } else {
        current += (destination - current) * StepFraction(speed, deltaTime);
    }
    if (Approximately(current.x, destination.x)) current.x = destination.x;
    if (Approximately(current.y, destination.y)) current.y = destination.y;
    return true;
}

bool BlenderVector3::Update(float deltaTime) {
    Vector3 gap = value - current;
    float distance = engine::Magnitude(gap);
    if (distance < 0.00001f) return false;
    // The fraction is capped at 1: a larger one would overshoot and, above 2, diverge.
    current += gap * StepFraction(speed, deltaTime);
    if (deltaTime >= distance) current = value;
    return true;
}

}  // namespace Tavrik
