#pragma once
// The main screen: rebuilds the level for the profile's current level whenever it is created,
// shows the level and the score, starts the level from its start button and opens the
// settings. The back key asks whether to quit the game, and quits on yes.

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
    PEL_FIELDS_DERIVED(engine::Component, settingsButton, startButton, levelCounter, scoreCounter)

    // The question asked by the back key.
    static constexpr const char* kQuitQuestion = "Quit the game?";

    // Starts the built level (once per screen).
    void StartLevel();
    void Back() override;

    void Awake() override;
    void Start() override;

private:
    engine::Connection startClick_, settingsClick_;  // runtime only
    bool started_ = false;
    bool asking_ = false;
};

}  // namespace Pel
