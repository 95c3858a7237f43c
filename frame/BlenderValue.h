#pragma once
// Value smoothers: plain records that ease a current value towards a destination, one step per
// Update(deltaTime). The caller sets the destination field directly and reads `current`.
//
//   BlenderValue zoom;  zoom.speed = 10;  zoom.Setup(1);
//   zoom.destination = 2;
//   if (zoom.Update(Time::deltaTime())) camera->SetFieldOfView(zoom.current * 60);
//
// Update returns whether the value moved this step; once the value has arrived it returns false
// and leaves it alone. "Arrived" is approximate equality per float component (Mathf::Approximately)
// for BlenderValue and BlenderVector2, and a distance below 0.00001 for BlenderVector3.
// A step never goes past the destination.

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"

namespace Tavrik {

// Eases a float by the fraction clamp(speed × deltaTime, 0, 1) of the remaining gap per step.
struct BlenderValue {
    float speed = 1;
    float destination = 0;
    float current = 0;

    PEL_FIELDS(speed, destination, current)

    // Destination and current both become `initValue` (no movement pending).
    void Setup(float initValue) {
        destination = initValue;
        current = initValue;
    }
    bool Update(float deltaTime);
};

// Eases a 2-vector: by a fraction of the gap per step (Acceleration) or by at most
// speed × deltaTime units of distance per step (StaticSpeed).
struct BlenderVector2 {
    enum class BlendMode { Acceleration = 0, StaticSpeed = 1 };

    float speed = 1;
    engine::Vector2 destination{0, 0};
    engine::Vector2 current{0, 0};
    BlendMode blendMode = BlendMode::Acceleration;

    PEL_FIELDS(speed, destination, current, blendMode)

    // Speed 1, Acceleration, both vectors zero; copy `zero` / `one` to start from those.
    static const BlenderVector2 zero;
    static const BlenderVector2 one;

    BlenderVector2() = default;
    // Destination and current both (x, y).
    BlenderVector2(float x, float y, float blendSpeed, BlendMode mode = BlendMode::Acceleration)
        : speed(blendSpeed), destination(x, y), current(x, y), blendMode(mode) {}

    BlenderVector2& Setup(engine::Vector2 initValue) {
        destination = initValue;
        current = initValue;
        return *this;
    }
    void Setup(float x, float y) { Setup(engine::Vector2(x, y)); }
    bool Update(float deltaTime);
};

// Eases a 3-vector towards `value` by the fraction speed × deltaTime (at most 1) of the gap per
// step, and lands on it once the gap at the start of a step is no longer than deltaTime.
struct BlenderVector3 {
    float speed = 1;
    engine::Vector3 value{0, 0, 0};  // the destination
    engine::Vector3 current{0, 0, 0};

    PEL_FIELDS(speed, value, current)

    static const BlenderVector3 zero;
    static const BlenderVector3 one;

    BlenderVector3() = default;
    // Destination and current both (x, y, z).
    BlenderVector3(float x, float y, float z, float blendSpeed)
        : speed(blendSpeed), value(x, y, z), current(x, y, z) {}

    BlenderVector3& Setup(engine::Vector3 initValue) {
        value = initValue;
        current = initValue;
        return *this;
    }
    void Setup(float x, float y, float z) { Setup(engine::Vector3(x, y, z)); }
    bool Update(float deltaTime);
};

inline const BlenderVector2 BlenderVector2::zero{0, 0, 1};
inline const BlenderVector2 BlenderVector2::one{1, 1, 1};
inline const BlenderVector3 BlenderVector3::zero{0, 0, 0, 1};
inline const BlenderVector3 BlenderVector3::one{1, 1, 1, 1};

}  // namespace Tavrik
