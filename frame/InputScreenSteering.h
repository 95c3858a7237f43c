#pragma once
// An on-screen steering wheel feeding InputManager::Steering: dragging a finger around the
// wheel's centre turns its target angle (clockwise positive on screen, within
// ±maxSteeringAngle); the wheel graphic follows at `steeringSpeed` degrees per second and
// turns back to 0 when released.

#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "frame/InputManager.h"

namespace Tavrik {

class InputScreenSteering : public engine::Component,
                            public engine::IPointerDownHandler,
                            public engine::IPointerUpHandler,
                            public engine::IDragHandler,
                            public engine::IInitializePotentialDragHandler {
public:
    engine::Ref<engine::Transform> steeringTransform;  // the wheel graphic
    float steeringSpeed = 10;                          // degrees per second the graphic turns
    float maxSteeringAngle = 70;                       // degrees
    PEL_FIELDS_DERIVED(engine::Component, steeringTransform, steeringSpeed, maxSteeringAngle)

    // Runtime only (not in the field list).
    engine::Vector2 lastPoint{0, 0};  // last touch point, local to this rectangle
    float currentAngle = 0;           // the wheel's target angle, degrees
    float steeringAngle = 0;          // the graphic's present angle, degrees

    void Update() override;
    void LateUpdate() override;
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    // The wheel answers the first pixel of movement (no drag threshold).
    void OnInitializePotentialDrag(engine::PointerEventData& e) override { e.useDragThreshold = false; }

private:
    engine::Vector2 LocalPoint(const engine::PointerEventData& e) const;
};

}  // namespace Tavrik
