#pragma once
// The rider controller: the drag pad on the playing screen, turning horizontal finger drags
// into a smoothed steering value. The playing screen passes Value to the player's rider every
// physics step. Without a finger on the pad, the desktop's steering (arrows, A/D, a gamepad's
// d-pad or left stick, read from InputManager::JoystickLeft) steers the same way: a held key
// counts as a full drag held, a stick as a drag of its deflection.

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "frame/Frame.h"

namespace Pel {

class PlayerController : public Tavrik::UiPlayerControllerBase {
public:
    // The steering value: follows clamp(delta.x, -1, 1) × sideMoveSpeed by the fraction
    // clamp(step, 0, 1) per physics step while the pad is held and the rider rides; 0 otherwise.
    float Value = 0;

    template <class V>
    void VisitFields(V& v) {
        Tavrik::UiPlayerControllerBase::VisitFields(v);
    }

    void FixedUpdate() override;
    // One physics step of the rule (what FixedUpdate runs), for the given rider state.
    void Step(bool riderRiding, float dt);
    // The desktop's steering now, -1 .. 1 (0 when no key, d-pad or stick steers).
    static float KeySteering();
};

}  // namespace Pel
