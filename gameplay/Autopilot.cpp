#include "gameplay/Autopilot.h"

#include <cmath>

#include "gameplay/Bot.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel::Autopilot {

float Steer() {
    Player* me = Playground::Player();
    if (!me || me->State() != Player::StateMode::Riding || !me->ChildObject()) return 0;
    engine::Transform* body = me->ChildObject();
    const float half = 0.5f * Host::Gameplay().roadWidth;
    const float myX = body->localPosition().x;

    // The nearest living bot along the road, within reach of a few seconds.
    const Player* target = nullptr;
    float best = 25;
    for (const auto& ref : Bot::AllBots()) {
        const Bot* bot = ref.Get();
        const Player* rider = bot ? bot->player.Get() : nullptr;
        if (!rider || rider->Health() <= 0 || !rider->ChildObject()) continue;
        float gap = std::fabs(body->InverseTransformPoint(rider->ChildPosition()).z);
        if (gap < best) {
            best = gap;
            target = rider;
        }
    }
    float wanted = myX;
    if (target) {
        float side = body->InverseTransformPoint(target->ChildPosition()).x;
        // Line up with a bot at rest; keep three units clear of one in its ready pose.
        if (target->IsReadyToAttack() && best < 4)
            wanted = myX + (side > 0 ? side - 3.5f : side + 3.5f);
        else
            wanted = myX + side;
    }
    wanted = std::fmax(-half + 0.5f, std::fmin(half - 0.5f, wanted));
    const float step = std::fmax(-0.4f, std::fmin(0.4f, wanted - myX));
    const float speed = Host::Gameplay().sideMoveSpeed;
    return speed > 0 ? step / speed : 0;
}

}  // namespace Pel::Autopilot
