#include "frame/State_Main.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/platform/Application.h"
#include "frame/GameManager.h"
#include "frame/Popup_Confirm.h"
#include "frame/Popup_Settings.h"
#include "frame/State_Playing.h"
#include "gameplay/Gameplay.h"
#include "services/Profile.h"

namespace Pel {

namespace {
constexpr const char* kCrossAdsView = "Prefabs/UiCrossAds";
}

void State_Main::Awake() {
    GameState::Awake();
    CampainLogic::ResetGame();
    // The cross-promotion view sits in the lower left corner; it shows itself only when a
    // cached video suits the profile's level.
    if (engine::Resources::FindFile(kCrossAdsView, {"json"}))
        if (engine::Object* view = engine::Resources::LoadTemplate(kCrossAdsView))
            engine::Instantiate(view, transform());
}

void State_Main::Start() {
    engine::Ref<State_Main> self(this);
    if (engine::Button* b = startButton.Get())
        startClick_ = b->onClick.Connect([self] {
            if (State_Main* s = self.Get()) s->StartLevel();
        });
    // Captures nothing: opening the settings needs no access to this screen, so no Ref is tested.
    if (engine::Button* b = settingsButton.Get())
        settingsClick_ = b->onClick.Connect([] { Tavrik::GameManager::OpenPopup<Tavrik::Popup_Settings>(); });
    if (engine::Text* t = levelCounter.Get()) t->text = std::to_string(Infrastructure::Profile::Level());
    if (engine::Text* t = scoreCounter.Get()) t->text = std::to_string(Infrastructure::Profile::Score());
}

void State_Main::StartLevel() {
    if (started_) return;
    started_ = true;
    Screens::SetInteractable(startButton.Get(), false);
    if (!countdownLabel) {
        CampainLogic::StartGame();
        return;
    }
    Screens::SetInteractable(settingsButton.Get(), false);
    if (engine::Button* b = startButton.Get())
        b->gameObject()->SetActive(false);  // the count takes its place
    countingDown_ = true;
    StartRoutine(Countdown());
}

engine::Routine State_Main::Countdown() {
    for (int n = 3; n >= 1; --n) {
        if (engine::Text* t = countdownLabel.Get()) {
            t->text = std::to_string(n);
            t->gameObject()->SetActive(true);
        }
        engine::WaitSeconds step(kCountdownStep);  // a named awaitable inside the loop
        co_await step;
    }
    countingDown_ = false;
    CampainLogic::StartGame();  // opens the playing screen: this screen closes
}

void State_Main::Back() {
    // One question at a time; the popup's own back key answers no.
    if (asking_ || started_) return;
    auto* confirm = Tavrik::GameManager::OpenPopup<Tavrik::Popup_Confirm>();
    // Without a popup nobody could clear asking_, so it stays false and the next back key can ask
    // again.
    if (!confirm) return;
    asking_ = true;
    engine::Ref<State_Main> self(this);
    confirm->Setup(kQuitQuestion, true, true, [self](bool quit) {
        // Cleared on either answer, so that after a no the back key can ask again.
        if (State_Main* s = self.Get()) s->asking_ = false;
        if (!quit) return;
        engine::Application::Quit();
        engine::Engine::Instance().RequestQuit();
    });
}

}  // namespace Pel

PEL_REGISTER_TYPE(Pel::State_Main, "Pel.State_Main");
