#pragma once
// What the playing and win screens do with the level every physics step, as calls they make:
// move the player's rider, test for the win, show the kill count.

#include <string>

namespace Pel::Playing {

// The player's rider moves with the controller's value at the configured base speed (it
// moves only while riding or in the win state).
void MovePlayer(float controllerValue);
// The win test: when the kill target is reached while the player's rider rides, the rider
// enters the win state and true is returned (once: the rider no longer rides afterwards).
bool CheckWin();
// "<kills>/<killCountToWin>", e.g. "3/10".
std::string KillCounterText();
// The start of play: the bots' level clock back to 0.
void BeginPlay();

}  // namespace Pel::Playing
