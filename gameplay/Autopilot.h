#pragma once
// A steering suggestion for the player's rider, for autoplay agents and headless runs: close
// in sideways on the nearest living bot while it is not about to strike, and move away from
// one that is. The value is on the rider controller's scale (the controller's Value: a value v
// moves the rider v × sideMoveSpeed per physics step).

namespace Pel::Autopilot {

// The suggested controller value for this physics step; 0 without a riding player's rider.
float Steer();

}  // namespace Pel::Autopilot
