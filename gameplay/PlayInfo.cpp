/*
 * Holds the storage of the play state and derives the knock-out count from it and the bots still
 * alive, so no separate counter has to be kept in step.
 */
#include "gameplay/PlayInfo.h"

#include "gameplay/Bot.h"

namespace Pel {

namespace Info {
// With botsCount 5 and 3 bots remaining this gives 2, so botsCount must match the bots that
// started.
int Stats::KillCount() const { return PlayInfo::level.botsCount - Bot::RemainedBotsCount(); }
bool Stats::KilledEnough() const { return KillCount() >= PlayInfo::level.killCountToWin; }
}  // namespace Info

Info::Stats PlayInfo::stats;
Info::Level PlayInfo::level;
Info::Player PlayInfo::player;
Info::Reward PlayInfo::earnedReward;
std::vector<Info::Player> PlayInfo::players;
std::vector<int> PlayInfo::bots;
Info::Reward PlayInfo::reward;
PlayInfo::LeaveCallback PlayInfo::onLeave;
PlayInfo::LeaveCallback PlayInfo::onLosing;
PlayInfo::FinishCallback PlayInfo::onLosed;
PlayInfo::FinishCallback PlayInfo::onWin;

void PlayInfo::Reset() {
    stats = {};
    level = {};
    player = {};
    earnedReward = {};
    players = {};
    reward = {};
    onLeave = nullptr;
    onLosing = nullptr;
    onLosed = nullptr;
    onWin = nullptr;
}

}  // namespace Pel
