/*
 * Runs a level while it is played and connects the gameplay layer's hooks to the frame's screens,
 * sounds and vibration. Each physics step steers the rider by the pad's value, tests for the win
 * and then refreshes the kill counter; a win starts a routine that opens the win screen. Leaving,
 * losing and finishing are handed to the level's PlayInfo callbacks. An answer can arrive after
 * this screen is gone, so those callbacks hold a Ref to the screen and do nothing when it no
 * longer resolves.
 */
#include "frame/State_Playing.h"

#include <algorithm>
#include <set>

#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "frame/AudioManager.h"
#include "frame/GameManager.h"
#include "frame/Popup_Pause.h"
#include "frame/State_Lose.h"
#include "frame/State_Win.h"
#include "frame/Vibration.h"
#include "gameplay/Gameplay.h"

namespace Pel {

void State_Playing::Start() {
    ShowAllElements();
    Playing::BeginPlay();
    Host::PlaySound(Factory::Sounds().start, 1);
    // A template without displays leaves the rider's own list (an empty list would leave the
    // rider without room for any health).
    if (Player* rider = Playground::Player(); rider && !healthBars.empty())
        rider->SetHealthBars(healthBars.items);
    // Filled here as well as in FixedUpdate, so that the counter has its text before the next
    // physics step.
    if (engine::Text* t = killCounter.Get()) t->text = Playing::KillCounterText();
    if (goLabel) StartRoutine(ShowGo());
}

void State_Playing::Update() {
    if (hintFading_ || !steeringHint) return;
    const PlayerController* pad = controller.Get();
    if (!pad) return;
    // The first drag: the finger moved on the pad, or the rider steers (keys steer it too).
    const bool dragged = pad->state != Tavrik::UiPlayerControllerBase::State::Up && pad->delta.x != 0;
    if (!dragged && pad->Value == 0) return;
    // Set before the fade starts: the hint stays active while it fades, and later frames would
    // otherwise start a second fade on it.
    hintFading_ = true;
    StartRoutine(FadeOut(steeringHint, 0));
}

// With the current constants "GO!" stays 0.6 s and fades for 0.4 s, so the label is inactive again
// after about one game second.
engine::Routine State_Playing::ShowGo() {
    if (engine::Text* t = goLabel.Get()) {
        t->text = "GO!";
        t->gameObject()->SetActive(true);
    }
    engine::Routine fade = FadeOut(goLabel, kGoSeconds);
    co_await std::move(fade);
}

// The Ref is taken by value, so the coroutine keeps its own copy across suspensions. It is
// resolved again after each wait, because the text may be destroyed in between; the routine then
// simply ends.
engine::Routine State_Playing::FadeOut(engine::Ref<engine::Text> text, float delay) {
    if (delay > 0) co_await engine::WaitSeconds(delay);
    engine::Text* t = text.Get();
    if (!t) co_return;
    // The fade scales the text's own alpha instead of starting from 1: an alpha of 0.8 is 0.6
    // after 0.1 of the 0.4 seconds. The max below stops an overshooting last frame from giving a
    // negative alpha.
    const float alpha = t->color.a;
    float passed = 0;
    while (passed < kFadeSeconds) {
        engine::NextFrame next;  // a named awaitable inside the loop
        co_await next;
        passed += engine::Time::deltaTime();
        t = text.Get();
        if (!t) co_return;
        engine::Color c = t->color;
        c.a = alpha * std::max(0.0f, 1.0f - passed / kFadeSeconds);
        t->color = c;
        t->SetVerticesDirty();
    }
    t->gameObject()->SetActive(false);
}

void State_Playing::FixedUpdate() {
    PlayerController* pad = controller.Get();
    // Without a pad the rider is still stepped, with zero steering.
    Playing::MovePlayer(pad ? pad->Value : 0.0f);
    CheckWin();
    if (engine::Text* t = killCounter.Get()) t->text = Playing::KillCounterText();
}

bool State_Playing::CheckWin() {
    if (!Playing::CheckWin()) return false;
    hasWon_ = true;
    StartRoutine(WinRoutine());
    return true;
}

engine::Routine State_Playing::WinRoutine() {
    // Counted in game time, so pausing during this second postpones the win screen.
    co_await engine::WaitSeconds(1);
    if (State_Win* win = Tavrik::GameManager::OpenState<State_Win>()) win->Setup(nullptr);
}

// Without an onLeave handler the screen closes at once; with one it closes only when the handler
// answers true.
void State_Playing::Back() {
    if (!PlayInfo::onLeave) {
        GameState::Back();
        return;
    }
    engine::Ref<State_Playing> self(this);
    PlayInfo::onLeave([self](bool leave) {
        // The base step is named explicitly: a plain Back() would come to this override again and
        // repeat the question.
        if (State_Playing* s = self.Get(); s && leave) s->GameState::Back();
    });
}

void State_Playing::PlayerLosing() {
    if (!PlayInfo::onLosing) return;
    engine::Ref<State_Playing> self(this);
    PlayInfo::onLosing([self](bool lost) {
        if (State_Playing* s = self.Get(); s && lost) s->GameFinished(false);
    });
}

// Does not close the screen itself: the handler receives the closing step and decides when to run
// it.
void State_Playing::GameFinished(bool winner) {
    engine::Ref<State_Playing> self(this);
    auto back = [self] {
        if (State_Playing* s = self.Get()) s->GameState::Back();
    };
    auto& handler = winner ? PlayInfo::onWin : PlayInfo::onLosed;
    if (handler) handler(back);
}

namespace Screens {

void InstallGameplayHooks() {
    using Tavrik::GameManager;
    Host::Hooks& h = Host::Installed();
    h.openPlayingScreen = [] { GameManager::OpenState<State_Playing>(); };
    h.openPausePopup = [](std::function<void(bool)> onClose) {
        // onClose is moved from only when the popup opened, so the else branch still holds a
        // usable callback.
        if (auto* pause = GameManager::OpenPopup<Tavrik::Popup_Pause>()) pause->Setup(std::move(onClose));
        else if (onClose) onClose(false);  // nobody could answer: resume
    };
    h.openWinPopup = [] {
        if (State_Win* win = GameManager::OpenPopup<State_Win>()) win->Setup(nullptr);
    };
    h.openLoseScreen = [] {
        if (State_Lose* lose = GameManager::OpenState<State_Lose>()) lose->Setup([](bool) {});
    };
    h.playSound = [](const std::string& clip, float pitch) {
        if (clip.empty()) return;
        // A clip that could not be loaded is asked for once (its loader has said why).
        static std::set<std::string> missing;
        // The set lives as long as the process, so a clip that failed once stays silent even if it
        // could be loaded later.
        if (missing.count(clip)) return;
        if (auto sound = engine::Resources::LoadOther<engine::AudioClip>(clip))
            Tavrik::AudioManager::PlaySound(sound, pitch);
        else missing.insert(clip);
    };
    h.vibrate = [](int milliseconds) { Tavrik::Vibration::Vibrate(milliseconds); };
}

void SetInteractable(engine::Button* button, bool interactable) {
    if (!button) return;
    button->SetInteractable(interactable);
    auto* group = button->GetComponent<engine::CanvasGroup>();
    if (!group) group = button->gameObject()->AddComponent<engine::CanvasGroup>();
    // The group fades everything under the button, caption and icons included: a disabled alpha of
    // 0.5 shows the whole button at half strength.
    group->alpha = interactable ? 1.0f : button->colors.disabledColor.a;
}

// Corners 0 and 2 are diagonal opposites, so their midpoint is the centre even when the rectangle
// is rotated. A null rectangle gives the origin; without a parent canvas the camera stays null.
engine::Vector2 ScreenCenter(const engine::RectTransform* rect) {
    if (!rect) return {0, 0};
    engine::Vector3 corners[4];
    rect->GetWorldCorners(corners);
    engine::Vector3 mid = (corners[0] + corners[2]) * 0.5f;
    const engine::Camera* camera = nullptr;
    if (auto* canvas = rect->GetComponentInParent<engine::Canvas>()) camera = canvas->eventCamera();
    return engine::RectTransformUtility::WorldToScreenPoint(camera, mid);
}

}  // namespace Screens

}  // namespace Pel

PEL_REGISTER_TYPE(Pel::State_Playing, "Pel.State_Playing");

PEL_STARTUP_HOOK(AfterSceneLoad, Screens_InstallGameplayHooks) { Pel::Screens::InstallGameplayHooks(); }
