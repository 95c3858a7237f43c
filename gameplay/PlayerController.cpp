/*
 * Each physics step picks one steering source, the held pad before the desktop stick, and eases
 * Value towards its scaled target. Without a source, or when the rider is not riding, Value drops
 * straight to 0.
 */
#include "gameplay/PlayerController.h"

#include "engine/core/Time.h"
#include "frame/Frame.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel {

PEL_REGISTER_TYPE(PlayerController, "Pel.PlayerController");

void PlayerController::FixedUpdate() {
    Player* rider = Playground::Player();
    Step(rider && rider->State() == Player::StateMode::Riding, engine::Time::fixedDeltaTime());
}

float PlayerController::KeySteering() {
    const Tavrik::InputManager::Joystick& stick = Tavrik::InputManager::JoystickLeft;
    if (!stick.isPointerDown) return 0;
    return engine::Mathf::Clamp(stick.horizontalValue, -1.0f, 1.0f);
}

void PlayerController::Step(bool riderRiding, float dt) {
    // The pad while a finger holds it; otherwise keys, d-pad or stick, held like a drag.
    float steer = 0;
    // Kept apart from steer: a pad held with no drag still eases Value towards 0 instead of
    // resetting it.
    bool steering = false;
    if (state == State::Hold) {
        steer = engine::Mathf::Clamp(delta.x, -1.0f, 1.0f);
        steering = true;
    } else if (float keys = KeySteering(); keys != 0) {
        steer = keys;
        steering = true;
    }
    if (steering && riderRiding) {
        float target = steer * Host::Gameplay().sideMoveSpeed;
        // The step time itself is the fraction, so 0.02 s closes 2% of the gap.
        Value = Value + (target - Value) * engine::Mathf::Clamp01(dt);
    } else {
        Value = 0;
    }
}

}  // namespace Pel
