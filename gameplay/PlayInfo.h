#pragma once
// The play state: the class-wide record of the level being played (what the level is, how
// each rider starts, the level statistics read by the resource counters) and the four
// callbacks through which the playing screen hands control to the campaign logic.
//
// The campaign logic fills it when a level is built (CampainLogic::ResetGame); between one
// reset and the next it describes the level that the level root holds.

#include <functional>
#include <vector>

#include "engine/core/Reflect.h"

namespace Pel {

namespace Info {

// The running level.
struct Level {
    enum class Mode { Campaign = 0, Bonus = 1, Challenging = 2 };

    int botsCount = 0;
    int theme = 0;
    int killCountToWin = 1;
    int killReward = 0;
    int winReward = 0;
    std::vector<int> bots;      // rider template index of each bot, in order
    std::vector<int> segments;  // template index of each road segment within the theme, in order
    int maxDuration = 0;        // seconds of the bots' level clock
    int forceToFinishTime = 0;  // level-clock second after which more bots attack at once
    Mode mode = Mode::Campaign;
    int number = 0;

    bool IsCampaign() const { return mode == Mode::Campaign; }
    bool IsBonus() const { return mode == Mode::Bonus; }
    bool IsChallenging() const { return mode == Mode::Challenging; }

    PEL_FIELDS(botsCount, theme, killCountToWin, killReward, winReward, bots, segments, maxDuration,
               forceToFinishTime, mode, number)
};

// One rider's set-up.
struct Player {
    int id = 0;              // 0: the player's rider, 1: a bot
    int bikeId = 0;          // always 0
    int characterId = 0;     // rider template index
    int startPositionX = 0;  // sideways start offset from the road's centre line
    int startPositionZ = 0;  // start distance along the road

    PEL_FIELDS(id, bikeId, characterId, startPositionX, startPositionZ)
};

struct Reward {
    int scores = 0;
    int gems = 0;
    int coins = 0;
    int keys = 0;

    PEL_FIELDS(scores, gems, coins, keys)
};

// Level statistics. Nothing in the game writes them; the resource counters read them.
struct Stats {
    int startScore = 0;
    int grabbedScore = 0;
    int availableScore = 0;
    int startGems = 0;
    int grabbedGems = 0;
    int availableGems = 0;
    int startCoins = 0;
    int grabbedCoins = 0;
    int availableCoins = 0;
    int startKeys = 0;
    int grabbedKeys = 0;
    int availableKeys = 0;

    int TotalScore() const { return startScore + grabbedScore; }
    int TotalGems() const { return startGems + grabbedGems; }
    int TotalCoins() const { return startCoins + grabbedCoins; }
    int TotalKeys() const { return startKeys + grabbedKeys; }
    // Knock-outs so far: the level's bot count minus the bots still alive.
    int KillCount() const;
    // The kill target is reached.
    bool KilledEnough() const;

    PEL_FIELDS(startScore, grabbedScore, availableScore, startGems, grabbedGems, availableGems, startCoins,
               grabbedCoins, availableCoins, startKeys, grabbedKeys, availableKeys)
};

}  // namespace Info

// Class-wide state of the level being played.
class PlayInfo {
public:
    // The argument is what the handler calls to let the playing screen leave.
    using LeaveCallback = std::function<void(std::function<void(bool)>)>;
    using FinishCallback = std::function<void(std::function<void()>)>;

    static Info::Stats stats;
    static Info::Level level;
    static Info::Player player;                // created empty; unused
    static Info::Reward earnedReward;          // created empty; unused
    static std::vector<Info::Player> players;  // the player's rider first, then the bots in order
    static std::vector<int> bots;              // created once; unused
    static Info::Reward reward;                // created empty; unused

    static LeaveCallback onLeave;  // true = leave the level
    static LeaveCallback onLosing;
    static FinishCallback onLosed;
    static FinishCallback onWin;

    // New empty records (the level with its defaults), an empty rider list, no callbacks.
    static void Reset();

    PlayInfo() = delete;
};

}  // namespace Pel
