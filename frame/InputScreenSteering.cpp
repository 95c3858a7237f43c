/*
 * Turns a finger circling the rectangle's local origin into angles in the steering record and a
 * rotating graphic. Each drag takes the signed angle between the last and the present touch point,
 * which feeds the record directly and a clamped target angle with the opposite sign. Update moves
 * the graphic towards that target at limited speed, so the picture can lag behind the record.
 */
#include "frame/InputScreenSteering.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransformUtility.h"

namespace Tavrik {

engine::Vector2 InputScreenSteering::LocalPoint(const engine::PointerEventData& e) const {
    engine::Vector2 local{0, 0};
    if (auto* rect = engine::AsRectTransform(transform()))
        engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, e.position,
                                                                         e.pressEventCamera(), local);
    return local;
}

void InputScreenSteering::OnPointerDown(engine::PointerEventData& e) {
    // Without this the first drag would be measured from the previous touch.
    lastPoint = LocalPoint(e);
    InputManager::Steering.OnPointerDown();
    InputManager::Steering.relativeAngle = 0;
    InputManager::Steering.totalAngle = 0;
}

void InputScreenSteering::OnDrag(engine::PointerEventData& e) {
    engine::Vector2 q = LocalPoint(e);
    engine::Log::Info(engine::ToString(q));
    float angle =
        engine::SignedAngle(engine::Vector3(lastPoint, 0), engine::Vector3(q, 0), engine::Vector3(0, 0, -1));
    // From (0, 1) to (1, 0) the angle is +90: with a limit of 70 the target goes from 0 to -70,
    // while totalAngle, which is not clamped, gains the full 90.
    currentAngle = engine::Mathf::Clamp(currentAngle - angle, -maxSteeringAngle, maxSteeringAngle);
    lastPoint = q;
    InputManager::Steering.relativeAngle = angle;
    InputManager::Steering.totalAngle += angle;
}

void InputScreenSteering::OnPointerUp(engine::PointerEventData&) {
    currentAngle = 0;
    InputManager::Steering.OnPointerUp();
    InputManager::Steering.relativeAngle = 0;
    InputManager::Steering.totalAngle = 0;
}

void InputScreenSteering::Update() {
    // At 10 degrees per second, returning from 70 to 0 takes 7 seconds.
    steeringAngle =
        engine::Mathf::MoveTowards(steeringAngle, currentAngle, engine::Time::deltaTime() * steeringSpeed);
    if (engine::Transform* wheel = steeringTransform.Get()) wheel->SetLocalEulerAngles({0, 0, steeringAngle});
}

void InputScreenSteering::LateUpdate() { InputManager::Steering.OnLateUpdate(); }

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::InputScreenSteering, "InputScreenSteering");
