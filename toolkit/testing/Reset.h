#pragma once
// Test support: forgets the toolkit's process-wide state (and, with ResetToolkitState, the
// platform's). The shipped program starts once per process and never includes this header;
// each function is defined beside the state it forgets.

#include "engine/platform/testing/Reset.h"

namespace pel::testing {

// Console: empties the queue, the shown list (destroying its rows), the command registry and
// the counters.
void ResetConsole();
// Loader: forgets every registration, handler and stage, destroys the loader object and bumps
// Infrastructure::Loader::Generation (a download answering after the reset leaves the records,
// gone by then, alone).
void ResetLoader();
// UIDragable: forgets the current drag and any pending cancel.
void ResetDragging();

// Every reset of the toolkit and of the platform below it.
inline void ResetToolkitState() {
    ResetConsole();
    ResetLoader();
    ResetDragging();
    ResetPlatformState();
}

}  // namespace pel::testing
