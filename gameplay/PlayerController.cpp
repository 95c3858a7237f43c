/*
 * Eases the steering value towards the drag while the pad is held and the rider rides, and drops
 * it to zero otherwise.
 */
#include "gameplay/PlayerController.h"

#include "engine/core/Time.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel {

PEL_REGISTER_TYPE(PlayerController, "Pel.PlayerController");

void PlayerController::FixedUpdate() {
    Player* rider = Playground::Player();
    Step(rider && rider->State() == Player::StateMode::Riding, engine::Time::fixedDeltaTime());
}

void PlayerController::Step(bool riderRiding, float dt) {
    if (state == State::Hold && riderRiding) {
        float target = engine::Mathf::Clamp(delta.x, -1.0f, 1.0f) * Host::Gameplay().sideMoveSpeed;
        // With a target of 4 and a step of 0.02, Value goes 0, 0.08, 0.1584.
        Value = Value + (target - Value) * engine::Mathf::Clamp01(dt);
    } else {
        Value = 0;
    }
}

}  // namespace Pel
