#pragma once
// The win screen: shows the finished level and the kill count, counts the level's rewards up
// and, on continue, flies the total into the score counter, pays it into the profile and
// returns to the main screen. The profile's level grows by one when the screen opens.

#include <functional>

#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/GameState.h"

namespace Pel {

class State_Win : public Tavrik::GameState {
public:
    engine::Ref<engine::Text> killCount;
    engine::Ref<engine::Text> score;
    engine::Ref<engine::Text> levelLabel;
    engine::Ref<engine::Text> winReward;
    engine::Ref<engine::Text> killReward;
    engine::Ref<engine::Text> totalReward;
    engine::Ref<engine::Button> continueButton;
    PEL_FIELDS_DERIVED(engine::Component, killCount, score, levelLabel, winReward, killReward, totalReward,
                       continueButton)
    // Runtime only (not in the field list): winReward + killCountToWin × killReward, computed on
    // the first frame.
    int totalScore = 0;

    // Vibrates 150 ms and wires continue: the continue routine starts, then `onClose` (when
    // set) is called. Returns this screen.
    State_Win* Setup(std::function<void()> onClose);
    // What a click on continue does; only the first call does anything.
    void Continue();
    // Whether continue has been pressed.
    bool IsContinuing() const { return continuing_; }
    // The back key presses continue (once).
    void Back() override { Continue(); }

    void Start() override;
    void FixedUpdate() override;

    // Counts `text` up from min(start, target) to `target` in steps of `step`, one step per
    // 0.01 game seconds, each with a 49-in-99 chance of the reward sound. A target of 0 leaves
    // the text as it is.
    static engine::Routine CounterAnimation(engine::Ref<engine::Text> text, int target, int start = 0,
                                            int step = 9);

private:
    engine::Routine RewardCounting(float duration);
    engine::Routine ContinueRoutine(float duration);

    std::function<void()> onClose_;  // runtime only: the stored close handler
    engine::Connection continueClick_;
    bool continuing_ = false;
};

}  // namespace Pel
