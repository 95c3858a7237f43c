#pragma once
// The lose screen, opened by the player's rider when it is knocked out: names the failed
// level, brings its elements in a second after opening and offers to try again (back to the
// main screen, which rebuilds the level) or to watch a rewarded ad. With no ad network the ad
// button says so for a moment.

#include <functional>

#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/GameState.h"

namespace Pel {

class State_Lose : public Tavrik::GameState {
public:
    engine::Ref<engine::Text> levelLabel;
    engine::Ref<engine::Button> tryAgainButton;
    engine::Ref<engine::Button> adButton;
    PEL_FIELDS_DERIVED(engine::Component, levelLabel, tryAgainButton, adButton)

    // The ad button shows the losing rewarded ad of the advertising service (Ad::ShowLevelLosing).
    // Without an ad network (Ad::HasProvider) it says kNoAdText for kNoAdSeconds instead of asking.
    static constexpr const char* kNoAdText = "No ad available";
    static constexpr float kNoAdSeconds = 2.0f;

    // Vibrates 150 ms and wires the buttons; `onClose` hears false after try again and true
    // after a completed ad. Returns this screen.
    State_Lose* Setup(std::function<void(bool)> onClose);
    // What a click on try again does (once).
    void TryAgain();
    void WatchAd();
    // The back key tries again.
    void Back() override { TryAgain(); }

    void Start() override;
    // Leaving for another screen: the whole screen goes at once, so its title and buttons are
    // never drawn over the next screen.
    float PreClose() override;

private:
    engine::Routine Opening();
    engine::Routine SayNoAd();

    std::function<void(bool)> onClose_;  // runtime only
    engine::Connection tryAgainClick_, adClick_;
    bool leaving_ = false;
    bool sayingNoAd_ = false;
};

}  // namespace Pel
