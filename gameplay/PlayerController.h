#pragma once
// The rider controller: the drag pad on the playing screen, turning horizontal finger drags
// into a smoothed steering value. The playing screen passes Value to the player's rider every
// physics step.

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "frame/UiPlayerControllerBase.h"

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
};

}  // namespace Pel
