/*
 * Runs the screen shown after a failed level, with one way back to the main screen and one to a
 * rewarded ad. Setup wires both buttons and keeps the callback; Start runs the opening routine.
 * TryAgain leaves for good and answers false, while WatchAd keeps the screen open and answers true
 * only for a completed ad.
 */
#include "frame/State_Lose.h"

#include <string>

#include "frame/GameManager.h"
#include "frame/LevelAds.h"
#include "frame/State_Main.h"
#include "frame/State_Playing.h"
#include "gameplay/Gameplay.h"
#include "services/Profile.h"

namespace Pel {

State_Lose* State_Lose::Setup(std::function<void(bool)> onClose) {
    Host::Vibrate(150);
    onClose_ = std::move(onClose);
    tryAgainClick_.Disconnect();
    adClick_.Disconnect();
    engine::Ref<State_Lose> self(this);
    if (engine::Button* b = tryAgainButton.Get())
        tryAgainClick_ = b->onClick.Connect([self] {
            if (State_Lose* s = self.Get()) s->TryAgain();
        });
    if (engine::Button* b = adButton.Get())
        adClick_ = b->onClick.Connect([self] {
            if (State_Lose* s = self.Get()) s->WatchAd();
        });
    return this;
}

void State_Lose::TryAgain() {
    // The button and the back key both lead here; the flag lets only the first call navigate and
    // answer.
    if (leaving_) return;
    leaving_ = true;
    Screens::SetInteractable(tryAgainButton.Get(), false);
    auto onClose = onClose_;  // this screen may be gone after the navigation
    Tavrik::GameManager::OpenState<State_Main>();
    GameState::Back();
    if (onClose) onClose(false);
}

void State_Lose::WatchAd() {
    // A second SayNoAd during the wait would read kNoAdText as the offer and later put that back
    // on the button.
    if (sayingNoAd_) return;
    if (!Ad::HasProvider()) {
        StartRoutine(SayNoAd());
        return;
    }
    // Disabled until the ad answers, so clicks cannot ask for another one meanwhile; it is enabled
    // again whether or not the ad was completed.
    Screens::SetInteractable(adButton.Get(), false);
    engine::Ref<State_Lose> self(this);
    auto answer = [self](bool completed) {
        State_Lose* s = self.Get();
        if (!s) return;
        Screens::SetInteractable(s->adButton.Get(), true);
        if (completed && s->onClose_) s->onClose_(true);
    };
    Ad::ShowLevelLosing(answer);
}

engine::Routine State_Lose::SayNoAd() {
    engine::Button* button = adButton.Get();
    engine::Text* label = button ? button->GetComponentInChildren<engine::Text>() : nullptr;
    if (!label) co_return;
    sayingNoAd_ = true;
    const std::string offer = label->text;
    label->text = kNoAdText;
    co_await engine::WaitSeconds(kNoAdSeconds);
    // Looked up afresh, because the button or its label may have gone during the wait.
    if (engine::Text* t = adButton ? adButton->GetComponentInChildren<engine::Text>() : nullptr)
        t->text = offer;
    sayingNoAd_ = false;
}

float State_Lose::PreClose() {
    // The base runs first, while the object is still active.
    GameState::PreClose();
    if (engine::Object* o = gameObject()) o->SetActive(false);
    return 0;
}

void State_Lose::Start() { StartRoutine(Opening()); }

engine::Routine State_Lose::Opening() {
    if (auto* t = levelLabel.Get())
        t->text = "LEVEL " + std::to_string(Infrastructure::Profile::Level()) + "\nFAILED!";
    Host::PlaySound(Factory::Sounds().lose, 1);
    co_await engine::WaitSeconds(1);
    ShowAllElements();
    co_await engine::WaitSeconds(2);
}

}  // namespace Pel

PEL_REGISTER_TYPE(Pel::State_Lose, "Pel.State_Lose");
