#pragma once
// The main screen: rebuilds the level for the profile's current level whenever it is created,
// shows the level and the score, starts the level from its start button and opens the
// settings. The start button counts 3, 2, 1 in its place (one step every kCountdownStep game
// seconds, the settings button disabled) and then starts the level, so nobody rides before
// the count ends; the playing screen shows GO. Without a countdown label in the template the
// level starts at once. The back key asks whether to quit the game, and quits on yes.

#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/GameState.h"

namespace Pel {

class State_Main : public Tavrik::GameState {
public:
    engine::Ref<engine::Button> settingsButton;
    engine::Ref<engine::Button> startButton;
    engine::Ref<engine::Text> levelCounter;
    engine::Ref<engine::Text> scoreCounter;
    engine::Ref<engine::Text> countdownLabel;  // shows 3, 2, 1 before the level starts
    PEL_FIELDS_DERIVED(engine::Component, settingsButton, startButton, levelCounter, scoreCounter,
                       countdownLabel)

    // The question asked by the back key.
    static constexpr const char* kQuitQuestion = "Quit the game?";
    // Game seconds each number of the start countdown is shown.
    static constexpr float kCountdownStep = 0.8f;

    // Starts the built level, after the countdown (once per screen).
    void StartLevel();
    // Whether the start countdown is running.
    bool IsCountingDown() const { return countingDown_; }
    void Back() override;

    void Awake() override;
    void Start() override;

private:
    engine::Routine Countdown();
    engine::Connection startClick_, settingsClick_;  // runtime only
    bool countingDown_ = false;
    bool started_ = false;
    bool asking_ = false;
};

}  // namespace Pel
