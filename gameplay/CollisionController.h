#pragma once
// The rider body's collision controller: decides strikes, collision slow-downs, knock-backs,
// the player's ready pose and the slow motion from the trigger events of the body.
//
// A is the rider whose body carries this controller; a zone is another rider's trigger area
// (a direct child of that rider's body): the touch zone (layer "EnemyTouchArea") or the reach
// zone (layer "EnemyInreachArea"); B is the rider owning the zone. Positions "relative to A"
// are the zone's world position in the local space of A's body.

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "gameplay/EngineLinks.h"

namespace Pel {

class Player;

class CollisionController : public engine::Component {
public:
    engine::Ref<Pel::Player> player;  // the rider this body belongs to (set on the template)
    PEL_FIELDS_DERIVED(engine::Component, player)

    Pel::Player* Player() const;

    void OnTriggerEnter(engine::Collider* zone) override;
    void OnTriggerStay(engine::Collider* zone) override;
    void OnTriggerExit(engine::Collider* zone) override;
    void OnDisable() override;

    // Time scale and physics step follow the slow-motion curve for `duration` × `targetSpeed`
    // seconds down and as long back up; at the end (or when this body goes away first) both
    // are restored to 1 and 0.02 s.
    engine::Routine ISlowMotion(float duration, float targetSpeed);

    // The rider owning a zone: the Player of the CollisionController on the zone's parent.
    static Pel::Player* ZoneOwner(const engine::Collider* zone);
    // The object a collider sits on.
    static engine::Object* ObjectOf(const engine::Collider* collider);

private:
    bool DeclinedForBot();
    void Strike(engine::Collider* zone, Pel::Player& a, Pel::Player& b);
    void AddForceOnColiders(Pel::Player& a, Pel::Player& b, float relativeX);

    int slowMotions_ = 0;  // slow-motion routines of this controller still running
};

}  // namespace Pel
