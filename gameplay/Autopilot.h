#pragma once
// A steering suggestion for the player's rider, for autoplay agents and headless runs: close
// in sideways on the nearest living bot while it is not about to strike, and move away from
// one that is. It decides like a player's thumb: it looks at the bots again only after a
// reaction time, and steers for the chosen offset in between. The value is on the rider
// controller's scale (the controller's Value: a value v moves the rider v × sideMoveSpeed per
// physics step), never beyond a full drag (sideMoveSpeed).

namespace Pel::Autopilot {

// Seconds between two looks at the bots (a person's reaction to what they see).
inline constexpr double kReactionSeconds = 0.25;

// The suggested controller value for this physics step; 0 without a riding player's rider.
float Steer();

}  // namespace Pel::Autopilot
