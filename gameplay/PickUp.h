#pragma once
// Pick-ups on the road: a spot on a road segment (PickUpSpawner) creates the pick-up of its
// type on its first frame; the pick-up (PickUp) reacts when a rider's body enters its trigger
// volume: heal, accelerator, decelerator or a weapon.

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "gameplay/EngineLinks.h"

namespace Pel {

class Player;
class Weapon;

class PickUpSpawner : public engine::Component {
public:
    enum class PickUpType { Heal = 0, Accelerator = 1, Decelerator = 2, Crowbar = 3 };
    // "Heal", "Accelerator", "Decelerator", "Crowbar" (the template names); "" outside the range.
    static const char* TypeName(PickUpType type);

    PickUpType type = PickUpType::Heal;
    PEL_FIELDS_DERIVED(engine::Component, type)

    void Start() override;
};

class PickUp : public engine::Component {
public:
    PickUpSpawner::PickUpType type = PickUpSpawner::PickUpType::Heal;
    ComponentLink<engine::ParticleSystem> pickUpParticle;  // may be none
    engine::Ref<Weapon> weapon;                            // handed out by a Crowbar pick-up
    bool isOneTime = true;                                 // disappears 0.5 s after being taken
    bool isAvailableForBots = true;                        // bots may take it

    PEL_FIELDS_DERIVED(engine::Component, type, pickUpParticle, weapon, isOneTime, isAvailableForBots)

    void OnTriggerEnter(engine::Collider* other) override;

private:
    engine::Routine Respown();

    // Riders a one-time pick-up has served: during its last half second it still serves other
    // riders, but never the same one twice (a steering rider leaves and re-enters the volume).
    std::vector<engine::Ref<Player>> served_;
};

// A ramp's trigger volume: throws a rider's body upwards when it enters.
class JumpForce : public engine::Component {
public:
    template <class V>
    void VisitFields(V& v) {
        engine::Component::VisitFields(v);
    }
    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace Pel
