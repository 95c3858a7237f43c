/*
 * Stateless calls that act on the current rider from Playground and the counters in PlayInfo;
 * without a rider, moving does nothing and the win test fails.
 */
#include "gameplay/Playing.h"

#include "gameplay/Bot.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"

namespace Pel::Playing {

void MovePlayer(float controllerValue) {
    if (Player* rider = Playground::Player()) rider->Move(controllerValue, Host::Gameplay().baseSpeed);
}

bool CheckWin() {
    Player* rider = Playground::Player();
    // The null test must come first, since the state is read through the pointer.
    if (!rider || rider->State() != Player::StateMode::Riding || !PlayInfo::stats.KilledEnough())
        return false;
    rider->SetState(Player::StateMode::Win);
    return true;
}

std::string KillCounterText() {
    return std::to_string(PlayInfo::stats.KillCount()) + "/" + std::to_string(PlayInfo::level.killCountToWin);
}

void BeginPlay() { Bot::SetLevelTime(0); }

}  // namespace Pel::Playing
