/*
 * Turns pointer events on one widget into axis values from -1 to 1 in a shared joystick record.
 * Awake has to run first, because it picks the record the handlers write through and saves the
 * rest positions. A press settles the centre of travel, a drag measures the stick's offset from
 * that centre, limits it and writes the values, and a release puts the graphics back. LateUpdate
 * then steps the record and clears the values of a released stick.
 */
#include "frame/InputScreenJoystick.h"

#include <cmath>

#include "engine/ui/RectTransformUtility.h"

namespace Tavrik {

namespace {
// Moves `rect` (its world position) onto the screen point projected into its own plane.
void MoveToScreenPoint(engine::RectTransform* rect, engine::Vector2 screenPoint,
                       const engine::Camera* camera) {
    // Written by the conversion; when that reports failure, the rectangle stays where it is.
    engine::Vector3 world;
    if (rect &&
        engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world))
        rect->SetPosition(world);
}
}  // namespace

void InputScreenJoystick::Awake() {
    joystick = hand == JoystickHand::Right ? &InputManager::JoystickRight : &InputManager::JoystickLeft;
    baseTransform = JoystickBase ? engine::AsRectTransform(JoystickBase->transform()) : nullptr;
    stickTransform = Stick ? engine::AsRectTransform(Stick->transform()) : nullptr;
    if (stickTransform) initialStickPosition = intermediateStickPosition = stickTransform->anchoredPosition();
    if (baseTransform) initialBasePosition = baseTransform->anchoredPosition();
    // A range of 0 gives the factor 0, so both values read 0 instead of dividing by zero.
    oneOverMovementRange = MovementRange != 0 ? 1.0f / MovementRange : 0.0f;
    if (HideOnRelease) SetGraphicsActive(false);
}

void InputScreenJoystick::SetGraphicsActive(bool active) {
    if (JoystickBase) JoystickBase->gameObject()->SetActive(active);
    if (Stick) Stick->gameObject()->SetActive(active);
}

engine::Camera* InputScreenJoystick::EventCamera(const engine::PointerEventData& e) {
    engine::Camera* camera = e.pressEventCamera();
    // An event without a camera reuses the one remembered from an earlier event; the result can
    // still be null.
    if (!camera) camera = CurrentEventCamera.Get();
    CurrentEventCamera = camera;
    return camera;
}

void InputScreenJoystick::OnPointerDown(engine::PointerEventData& e) {
    if (SnapsToFinger) {
        engine::Camera* camera = EventCamera(e);
        MoveToScreenPoint(baseTransform.Get(), e.position, camera);
        MoveToScreenPoint(stickTransform.Get(), e.position, camera);
        // The centre of travel moves to the touch, so the next drag is measured from there. A
        // press alone writes no values in this mode.
        if (stickTransform) intermediateStickPosition = stickTransform->anchoredPosition();
    } else {
        OnDrag(e);
    }
    joystick->OnPointerDown();
    if (HideOnRelease) SetGraphicsActive(true);
}

void InputScreenJoystick::OnDrag(engine::PointerEventData& e) {
    engine::RectTransform* stick = stickTransform.Get();
    if (!stick) return;
    // The stick goes all the way to the finger first, because its anchoredPosition then gives the
    // finger in the units of MovementRange. The branches below replace this temporary position.
    MoveToScreenPoint(stick, e.position, EventCamera(e));
    engine::Vector2 p = stick->anchoredPosition();
    const int axes = static_cast<int>(JoystickMoveAxis);
    // An axis whose bit is not set is held at the centre, so its offset and its value are 0.
    float x = (axes & 1) ? p.x : intermediateStickPosition.x;
    float y = (axes & 2) ? p.y : intermediateStickPosition.y;
    engine::Vector2 offset = engine::Vector2(x, y) - intermediateStickPosition;
    float m = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    engine::Vector2 dir = m > 0 ? offset / m : engine::Vector2(0, 0);
    bool outOfRange = shape == Shape::Circle
                          ? m > MovementRange
                          : std::fabs(offset.x) > MovementRange || std::fabs(offset.y) > MovementRange;
    if (!outOfRange) {
        stick->SetAnchoredPosition({x, y});
    } else if (MoveBase && SnapsToFinger) {
        // Base and centre move by just the excess. With range 50 and offset (60, 80), m is 100 and
        // the shift is (30, 40), which leaves the stick 50 from the new centre.
        engine::Vector2 shift = dir * (m - MovementRange);
        if (engine::RectTransform* base = baseTransform.Get())
            base->SetAnchoredPosition(base->anchoredPosition() + shift);
        intermediateStickPosition += shift;
        stick->SetAnchoredPosition({x, y});
    } else if (shape == Shape::Square) {
        // Each axis is limited separately: with range 50, offset (80, 20) becomes (50, 20) and
        // reads 1 and 0.4.
        engine::Vector2 clamped(x, y);
        if (std::fabs(offset.x) > MovementRange)
            clamped.x = intermediateStickPosition.x + (offset.x > 0 ? MovementRange : -MovementRange);
        if (std::fabs(offset.y) > MovementRange)
            clamped.y = intermediateStickPosition.y + (offset.y > 0 ? MovementRange : -MovementRange);
        stick->SetAnchoredPosition(clamped);
    } else {
        // The direction is kept and the length cut: with range 50, offset (60, 80) becomes (30,
        // 40) and reads 0.6 and 0.8.
        stick->SetAnchoredPosition(intermediateStickPosition + dir * MovementRange);
    }
    engine::Vector2 rel = stick->anchoredPosition() - intermediateStickPosition;
    joystick->horizontalValue = engine::Mathf::Clamp(rel.x * oneOverMovementRange, -1.0f, 1.0f);
    joystick->verticalValue = engine::Mathf::Clamp(rel.y * oneOverMovementRange, -1.0f, 1.0f);
}

void InputScreenJoystick::OnPointerUp(engine::PointerEventData&) {
    if (baseTransform) baseTransform->SetAnchoredPosition(initialBasePosition);
    if (stickTransform) stickTransform->SetAnchoredPosition(initialStickPosition);
    // Undoes the shifts made while the base followed the finger.
    intermediateStickPosition = initialStickPosition;
    joystick->OnPointerUp();
    if (HideOnRelease) SetGraphicsActive(false);
}

void InputScreenJoystick::LateUpdate() {
    joystick->OnLateUpdate();
    // Cleared here and not in OnPointerUp, so the last deflection stays readable until this step.
    // It is tested after OnLateUpdate, which updates the flags.
    if (!persistent && !joystick->isPointerDown && !joystick->isPointerHold) {
        joystick->horizontalValue = 0;
        joystick->verticalValue = 0;
    }
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::InputScreenJoystick, "InputScreenJoystick");
