/*
 * Works out a bot rider's steering and forward speed on each physics step and passes both to that
 * rider. The coroutines launched through Start only flip flags on timers; FixedUpdate reads those
 * flags and turns them into movement. The bots share a registry, a level clock and a limit on how
 * many may attack at once, and a bot's place in the registry also decides its slot in the pack.
 * ResetGame has to run before a level's bots awake, because it empties that registry.
 */
#include "gameplay/Bot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel {

using engine::Vector3;

PEL_REGISTER_TYPE(Bot, "Pel.Bot");

std::vector<engine::Ref<Bot>> Bot::allBots_;
std::vector<engine::Ref<Bot>> Bot::attackingBots_;
int Bot::attackingBotCount_ = 0;
float Bot::levelTime_ = 0;

void Bot::ResetGame() {
    // An index of -1 keeps a leftover bot's later OnDestroy from renumbering the next level's
    // registry.
    for (auto& b : allBots_)
        if (Bot* bot = b.Get()) bot->index_ = -1;
    allBots_ = {};
    attackingBots_ = {};
    levelTime_ = 0;
    attackingBotCount_ = 0;
}

// The added 0.01 keeps the divisor above zero when maxDuration is 0.
float Bot::TimeProgress() { return levelTime_ / (static_cast<float>(PlayInfo::level.maxDuration) + 0.01f); }

void Bot::Awake() {
    // Taken before the append, so the size equals the position this bot is about to get.
    index_ = static_cast<int>(allBots_.size());
    allBots_.emplace_back(this);
    player = GetComponent<Player>();
    if (Player* p = player.Get()) p->bot_ = this;
}

void Bot::OnDestroy() {
    // A bot destroyed before its death check (a level rebuild) leaves the registry too.
    if (index_ >= 0) {
        Unlist(allBots_, this);
        Reindex();
    }
    Unlist(attackingBots_, this);
}

void Bot::Unlist(std::vector<engine::Ref<Bot>>& list, const Bot* bot) {
    // References whose bot is already gone are dropped in the same pass.
    std::erase_if(list, [bot](const engine::Ref<Bot>& r) { return r.Get() == bot || !r; });
}

// Closes the gap after a removal: when index 2 leaves, the bot at 3 becomes 2 and its slot in
// SetSpeed moves one interval back.
void Bot::Reindex() {
    for (size_t i = 0; i < allBots_.size(); ++i)
        if (Bot* b = allBots_[i].Get()) b->index_ = static_cast<int>(i);
}

void Bot::Start() { StartRoutine(StartLater()); }

engine::Routine Bot::StartLater() {
    co_await engine::NextFrame();
    StartRoutine(UpdateAttackFlag());
    StartRoutine(UpdateMovementFlag());
}

engine::Routine Bot::UpdateAttackFlag() {
    // The random delay keeps bots that start together from opening their attack windows in step.
    co_await engine::WaitSeconds(engine::Random::Game().Range(1.0f, 3.0f));
    co_await engine::WaitSeconds(Host::Gameplay().botAttackTimeIntervals);
    for (;;) {
        shouldAttack = true;
        co_await engine::WaitSeconds(Host::Gameplay().botAttackDuration);
        // A landed strike may have cleared the flag earlier; the timers here don't notice, so the
        // rhythm stays the same.
        shouldAttack = false;
        co_await engine::WaitSeconds(Host::Gameplay().botAttackTimeIntervals);
    }
}

engine::Routine Bot::UpdateMovementFlag() {
    co_await engine::WaitSeconds(static_cast<float>(engine::Random::Game().Range(2, 10)));
    for (;;) {
        Player* p = player.Get();
        engine::Transform* body = p ? p->ChildObject() : nullptr;
        if (body) {
            // The centre line seen from the body: c is the body's sideways offset, negated.
            float c = body->InverseTransformPoint(transform()->position()).x;
            // With the body 2 units left of the centre line, c is 2 and the drift is +1, back
            // towards the centre. Within 1 unit the direction stays as it is.
            if (std::fabs(c) > 1) horizontalMovementDirection = c > 0 ? 1 : -1;
        }
        co_await engine::WaitSeconds(engine::Random::Game().Range(0.5f, 0.9f));
        horizontalMovementDirection = 0;
        co_await engine::WaitSeconds(static_cast<float>(engine::Random::Game().Range(2, 10)));
    }
}

float Bot::DistanceToPlayer() const {
    Player* target = Playground::Player();
    if (!target) return 0;
    return engine::Distance(target->ChildPosition(), transform()->position());
}

Vector3 Bot::PositionToPlayer() const {
    Player* target = Playground::Player();
    Player* own = player.Get();
    if (!target || !own) return {0, 0, 0};
    engine::Transform* targetBody = target->ChildObject();
    Vector3 mine = own->ChildPosition();
    return targetBody ? targetBody->InverseTransformPoint(mine)
                      : target->transform()->InverseTransformPoint(mine);
}

bool Bot::IsFocusedOnPlayer() const {
    Player* target = Playground::Player();
    return target && Focused(*target, target->ChildPosition());
}

bool Bot::Focused(const Player& target, Vector3 targetBody) const {
    if (target.State() != Player::StateMode::Riding || attackingBotCount_ <= 0) return false;
    // Focused when fewer than attackingBotCount bots are strictly nearer; stop counting there.
    const float mine = engine::Distance(targetBody, transform()->position());
    int nearer = 0;
    for (const auto& ref : allBots_) {
        const Bot* other = ref.Get();
        if (!other || other == this) continue;
        // With a limit of 2 the first nearer bot only raises the count to 1, and the second ends
        // the search. Bots at equal distance don't count against each other, so a tie can focus
        // more bots than the limit.
        if (engine::Distance(targetBody, other->transform()->position()) < mine &&
            ++nearer >= attackingBotCount_)
            return false;
    }
    return true;
}

// The order matters: deaths leave the registry and the limit is refreshed before focus is judged,
// and steering and speed are settled before Move uses them.
void Bot::FixedUpdate() {
    CheckHP();
    UpdateAttackingBotsCount();
    Player* target = Playground::Player();
    bool focused = false;
    Vector3 toPlayer{0, 0, 0};
    if (target) {
        const Vector3 targetBody = target->ChildPosition();
        focused = Focused(*target, targetBody);
        toPlayer = PositionToPlayer();
    }
    SetAttackMovement(focused, toPlayer);
    SetRandomHorizontalMovement(focused);
    SetSpeed(focused, toPlayer);
    if (Player* p = player.Get()) p->Move(controllerValue, speed);
    levelTime_ += engine::Time::fixedDeltaTime();
}

void Bot::CheckHP() {
    Player* p = player.Get();
    if (!p || p->Health() != 0 || isDead) return;
    isDead = true;
    // Leaves the registry before Die runs, so anything reading the bot count from there on no
    // longer includes this bot.
    Unlist(allBots_, this);
    Unlist(attackingBots_, this);
    index_ = -1;
    Reindex();
    p->Die();
}

void Bot::UpdateAttackingBotsCount() {
    // With a maxDuration of 60, no bot may attack until the level clock reaches about 6.
    if (TimeProgress() < 0.1f) attackingBotCount_ = 0;
    else attackingBotCount_ = levelTime_ > static_cast<float>(PlayInfo::level.forceToFinishTime) ? 2 : 1;
}

void Bot::SetAttackMovement(bool focused, Vector3 p) {
    Player* own = player.Get();
    if (!own) return;
    if (std::fabs(p.z) < 1 && focused && shouldAttack) {
        const float attackSpeed = Host::Gameplay().botAttackSpeed;
        // A negative x means the bot is to the player's left, so it steers with a positive value,
        // towards the player.
        own->SetAttackPose(p.x < 0 ? 0.5f : -0.5f);
        controllerValue = p.x < 0 ? attackSpeed : -attackSpeed;
    } else {
        own->SetAttackPose(0);
        controllerValue = 0;
    }
}

void Bot::SetRandomHorizontalMovement(bool focused) {
    // Must follow SetAttackMovement, which has just written 0 for an unfocused bot and would
    // otherwise erase the drift.
    if (!focused)
        controllerValue = Host::Gameplay().botAttackSpeed * static_cast<float>(horizontalMovementDirection);
}

void Bot::SetSpeed(bool focused, Vector3 p) {
    Player* own = player.Get();
    if (!own) return;
    const Model::Gameplay& g = Host::Gameplay();
    // Health acts as a switch: 0 gives speed 0, and 1 or more gives the full base speed.
    float s = g.baseSpeed * static_cast<float>(std::min(1, own->Health()));
    if (Player* target = Playground::Player()) {
        // With index 3 and an interval of 5, the slot lies 15 ahead of the player.
        const bool aheadOfSlot = own->ForwardPosition() >
                                 target->ForwardPosition() +
                                     static_cast<float>(index_) * static_cast<float>(g.botsVerticalInterval);
        const bool chasing = focused && std::fabs(p.z) > 0.5f && own->Boost() == 1;
        // With an approach speed of 0.2, a bot ahead of the player slows to 0.8 of its speed and
        // one behind rises to 1.2.
        if (aheadOfSlot || chasing) s *= 1 - g.botApproachSpeed * (p.z >= 0 ? 1.0f : -1.0f);
    }
    speed = s;
}

}  // namespace Pel
