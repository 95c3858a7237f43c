#pragma once
// A bot: steers and paces its rider every physics step without input. It keeps near its slot
// in the pack, lets only the bots nearest to the player's rider close in and strike, and
// turns more aggressive as the level clock runs. The class-wide part is the level's registry
// of living bots and the level clock.

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace Pel {

class Player;

class Bot : public engine::Component {
public:
    // Runtime only, so no field list: a bot is added to its rider in code, and nothing of it is
    // read from templates, copied into clones or dumped.
    engine::Ref<Player> player;           // the rider on the same object
    float controllerValue = 0;            // steering handed to the rider each step
    float speed = 0;                      // forward speed handed to the rider each step
    bool shouldAttack = false;            // true during the attack windows
    int horizontalMovementDirection = 0;  // -1, 0, +1: the idle sideways drift
    bool isDead = false;

    // A new, empty registry and level clock 0 (the level reset, before riders are created).
    static void ResetGame();
    // Bots still in the registry (alive until their death check).
    static int RemainedBotsCount() { return static_cast<int>(allBots_.size()); }
    // levelTime / (the level's maxDuration + 0.01).
    static float TimeProgress();
    static float LevelTime() { return levelTime_; }
    static void SetLevelTime(float seconds) { levelTime_ = seconds; }
    // How many bots may focus on the player's rider now (0, 1 or 2).
    static int AttackingBotCount() { return attackingBotCount_; }
    // The living bots, in creation order.
    static const std::vector<engine::Ref<Bot>>& AllBots() { return allBots_; }
    static const std::vector<engine::Ref<Bot>>& AttackingBots() { return attackingBots_; }

    // Distance from the player's rider's body to this bot's rider object (centre line).
    float DistanceToPlayer() const;
    // This bot's body in the local space of the player's rider's body (x > 0: to the right,
    // z > 0: ahead).
    engine::Vector3 PositionToPlayer() const;
    // Whether this bot is among the nearest `AttackingBotCount` bots of a riding player.
    bool IsFocusedOnPlayer() const;
    // This bot's position in the registry (-1 once it left it).
    int Index() const { return index_; }

    void SetAttackFlag(bool value) { shouldAttack = value; }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    bool Focused(const Player& target, engine::Vector3 targetBody) const;
    void CheckHP();
    static void UpdateAttackingBotsCount();
    void SetAttackMovement(bool focused, engine::Vector3 toPlayer);
    void SetRandomHorizontalMovement(bool focused);
    void SetSpeed(bool focused, engine::Vector3 toPlayer);
    static void Unlist(std::vector<engine::Ref<Bot>>& list, const Bot* bot);
    static void Reindex();

    engine::Routine StartLater();
    engine::Routine UpdateAttackFlag();
    engine::Routine UpdateMovementFlag();

    int index_ = -1;

    static std::vector<engine::Ref<Bot>> allBots_;
    static std::vector<engine::Ref<Bot>> attackingBots_;
    static int attackingBotCount_;
    static float levelTime_;
};

}  // namespace Pel
