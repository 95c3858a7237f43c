#pragma once
// Test support: forgets the platform layer's process-wide state. The shipped program starts it
// once per process and never includes this header; tests (and fuzz targets) call the resets
// between cases, usually through the reset-all of the highest layer they use
// (frame/testing/Reset.h).

namespace pel::testing {

// Notifications: everything held in memory (not the file) and the clock, so the next use loads
// again as at the start of a run.
void ResetNotifications();

// Every reset of engine/platform.
inline void ResetPlatformState() { ResetNotifications(); }

}  // namespace pel::testing
