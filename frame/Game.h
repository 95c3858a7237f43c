#pragma once
// The game entry component `Tavrik.Game`, placed in the first scene: starts the analytics SDK
// when created and opens the main screen "State_Main" when loading has completed (its handler
// is the first completion handler, since scene objects are created before the start-up hooks
// subscribe theirs).

#include <functional>

#include "engine/core/Event.h"
#include "frame/GameManager.h"

namespace Tavrik {

class Game : public GameManager {
public:
    // The analytics SDK's start operation (no arguments, no result). None is installed on the
    // desktop; an SDK adapter installs its own before the first scene loads.
    static void SetSdkStarter(std::function<void()> start);

    // Opens the main screen "State_Main" (through GameManager::OpenState, history kept).
    // The class opened is the one on the root of the template "States/State_Main".
    static GameState* OpenMainScreen();

    void Awake() override;

private:
    engine::Connection loadCompleted_;  // runtime only
};

}  // namespace Tavrik
