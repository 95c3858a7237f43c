#include "gameplay/Autopilot.h"

#include <cmath>

#include "engine/core/Time.h"
#include "gameplay/Bot.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel::Autopilot {

namespace {

// What the autopilot last decided, and when it looks at the bots again.
struct Plan {
    const Player* rider = nullptr;  // compared only
    double nextLook = -1;           // game time of the next decision
    float wantedX = 0;              // the sideways offset it steers for until then
};

Plan& CurrentPlan() {
    static Plan plan;
    return plan;
}

// Where to be sideways, from what the bots do now.
float Decide(const engine::Transform* body, float myX, float half) {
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
        if (target->IsReadyToAttack() && best < 4) wanted = myX + (side > 0 ? side - 3.5f : side + 3.5f);
        else wanted = myX + side;
    }
    return std::fmax(-half + 0.5f, std::fmin(half - 0.5f, wanted));
}

}  // namespace

float Steer() {
    Player* me = Playground::Player();
    if (!me || me->State() != Player::StateMode::Riding || !me->ChildObject()) return 0;
    engine::Transform* body = me->ChildObject();
    const Model::Gameplay& g = Host::Gameplay();
    const float half = 0.5f * g.roadWidth;
    const float myX = body->localPosition().x;

    // A player sees a bot move and reacts a moment later: the plan is kept for a reaction time.
    Plan& plan = CurrentPlan();
    const double now = engine::Time::time();
    if (plan.rider != me || now >= plan.nextLook || now < plan.nextLook - kReactionSeconds) {
        plan.rider = me;
        plan.wantedX = Decide(body, myX, half);
        plan.nextLook = now + kReactionSeconds;
    }
    const float speed = g.sideMoveSpeed;
    if (speed <= 0) return 0;
    // A thumb's pace: the sideways step never exceeds what a full drag held gives.
    const float maxStep = speed * speed;
    const float step = std::fmax(-maxStep, std::fmin(maxStep, plan.wantedX - myX));
    return step / speed;
}

}  // namespace Pel::Autopilot
