/*
 * Turns a collider's entry into an effect on the rider it belongs to, or into a ramp's push on the
 * body. The collider is traced to its object, whose CollisionController leads to the rider; the
 * bot, layer and repeat checks then run before an effect is applied. An accepted entry ends in
 * Respown, which plays the particle and removes a one-time pick-up.
 */
#include "gameplay/PickUp.h"

#include "gameplay/CollisionController.h"
#include "gameplay/Factory.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PhysicsLayers.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"
#include "gameplay/Weapon.h"

namespace Pel {

PEL_REGISTER_TYPE(PickUpSpawner, "Pel.PickUpSpawner");
PEL_REGISTER_TYPE(PickUp, "Pel.PickUp");
PEL_REGISTER_TYPE(JumpForce, "Pel.JumpForce");
PEL_REGISTER_TYPE(Weapon, "Pel.Weapon");

namespace {
constexpr int kVibrateMs = 25;
}

const char* PickUpSpawner::TypeName(PickUpType type) {
    switch (type) {
        case PickUpType::Heal:
            return "Heal";
        case PickUpType::Accelerator:
            return "Accelerator";
        case PickUpType::Decelerator:
            return "Decelerator";
        case PickUpType::Crowbar:
            return "Crowbar";
    }
    return "";
}

void PickUpSpawner::Start() { Factory::PickUps::Create(transform(), type); }

void PickUp::OnTriggerEnter(engine::Collider* other) {
    engine::Object* body = CollisionController::ObjectOf(other);
    auto* controller = body ? body->GetComponent<CollisionController>() : nullptr;
    if (!controller) return;
    Player* rider = controller->Player();
    if (!rider) return;
    if (rider->IsBot() && !isAvailableForBots) return;
    if (body->layer() != PhysicsLayers::Rider()) return;
    if (isOneTime) {
        // The rider is recorded before the effect is applied, so an entry that heals nobody still
        // counts as served. A reusable pick-up skips this list and serves the same rider again on
        // a new entry.
        for (const engine::Ref<Player>& r : served_)
            if (r.Get() == rider) return;
        served_.emplace_back(rider);
    }

    const Model::Gameplay& g = Host::Gameplay();
    switch (type) {
        case PickUpSpawner::PickUpType::Heal: {
            Player* own = Playground::Player();
            if (own && own->State() == Player::StateMode::Riding) {
                rider->Heal(1);
                Host::Vibrate(kVibrateMs);
            }
            break;
        }
        case PickUpSpawner::PickUpType::Accelerator:
            // The last argument asks for the temporary damage bonus, which ChangeSpeed grants to
            // the player's rider but not to bots.
            rider->ChangeSpeed(g.acceleratorBoostPower, g.acceleratorBoostDuration, true);
            Host::Vibrate(kVibrateMs);
            break;
        case PickUpSpawner::PickUpType::Decelerator:
            rider->ChangeSpeed(g.deceleratorBoostPower, g.acceleratorBoostDuration, false);
            if (rider->State() != Player::StateMode::Win) rider->TakeDamage(1);
            Host::Vibrate(kVibrateMs);
            break;
        case PickUpSpawner::PickUpType::Crowbar:
            if (Weapon* w = weapon.Get()) rider->ActivateWeapon(*w);
            break;
    }
    StartRoutine(Respown());
}

engine::Routine PickUp::Respown() {
    if (auto* particle = pickUpParticle.Get()) particle->Play();
    // A reusable pick-up stops here and stays on the road; for a one-time one, the first rider's
    // half second decides when it disappears, whoever enters later.
    if (!isOneTime) co_return;
    co_await engine::WaitSeconds(0.5f);
    engine::Destroy(gameObject());
}

void JumpForce::OnTriggerEnter(engine::Collider* other) {
    engine::Object* body = CollisionController::ObjectOf(other);
    if (!body || !body->GetComponent<CollisionController>()) return;
    if (body->layer() != PhysicsLayers::Rider()) return;
    engine::Rigidbody* rb = body->GetComponent<engine::Rigidbody>();
    // The rigid body may sit on the object itself or on a parent; without either, the entry has no
    // effect.
    if (!rb) rb = body->GetComponentInParent<engine::Rigidbody>();
    if (rb) rb->AddForce({0, Host::Gameplay().rampJumpForce, 0}, engine::ForceMode::Impulse);
}

}  // namespace Pel
