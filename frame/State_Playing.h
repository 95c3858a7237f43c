#pragma once
// The playing screen: drives the player's rider from the on-screen rider controller every
// physics step, runs the win test, shows the kill count and, one game second after the win,
// opens the win screen. The back key asks the level (PlayInfo::onLeave) whether to leave. It
// opens when the main screen's countdown ends, shows "GO!" for a moment, and fades the
// steering hint out once the player first steers.
//
// Also home of what the game screens share: the gameplay's screen, sound and vibration hooks
// (installed at start-up) and the "make a button non-interactable" rule.

#include <functional>

#include "engine/core/Routine.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/GameState.h"
#include "gameplay/Gameplay.h"

namespace Pel {

class State_Playing : public Tavrik::GameState {
public:
    engine::Ref<PlayerController> controller;  // the drag pad the rider follows
    ObjectRefs healthBars;                     // the health bar displays handed to the rider
    engine::Ref<engine::Text> killCounter;     // "kills/target"
    engine::Ref<engine::Text> goLabel;         // "GO!" when the level starts, then fades
    engine::Ref<engine::Text> steeringHint;    // shown until the first drag, then fades
    PEL_FIELDS_DERIVED(engine::Component, controller, healthBars, killCounter, goLabel, steeringHint)

    // Game seconds "GO!" stays, then the seconds it (and the hint after the first drag) fades.
    static constexpr float kGoSeconds = 0.6f;
    static constexpr float kFadeSeconds = 0.4f;

    // Asks the level (onLosing) and finishes as lost when it answers true.
    void PlayerLosing();
    void PlayerRevived() {}
    // Hands the end of the level to the level (onWin / onLosed) with this screen's back step.
    void GameFinished(bool winner);
    // The win test of one physics step; true when it fired (and the win routine started).
    bool CheckWin();
    // Whether the win routine has started on this screen.
    bool HasWon() const { return hasWon_; }

    void Back() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    engine::Routine WinRoutine();
    engine::Routine ShowGo();
    // Fades a text out over kFadeSeconds of game time, then deactivates its object.
    static engine::Routine FadeOut(engine::Ref<engine::Text> text, float delay);
    bool hintFading_ = false;  // runtime only
    bool hasWon_ = false;      // runtime only
};

namespace Screens {

// Installs the gameplay's doors that the frame serves: the playing, pause, win and lose
// screens, one-shot sounds and vibration. Run at start-up; tests call it after Host::Reset().
void InstallGameplayHooks();

// Makes a button (non-)interactable the way the screens show it: the button stops (or starts)
// taking clicks and its group alpha goes to its disabled colour's alpha (or back to 1); a
// CanvasGroup is added to the button's object when missing.
void SetInteractable(engine::Button* button, bool interactable);

// The screen point (pixels, origin bottom left) at the centre of a UI rectangle.
engine::Vector2 ScreenCenter(const engine::RectTransform* rect);

}  // namespace Screens

}  // namespace Pel
