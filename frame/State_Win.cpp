/*
 * Settles a won level: works out the reward, advances the profile's level and pays the score on
 * continue. Start computes totalScore, which both the count-up and the payout read, so it has to
 * run before either. The level is stored as soon as the screen starts, the score only once
 * continue is pressed.
 */
#include "frame/State_Win.h"

#include <algorithm>
#include <string>

#include "engine/math/Random.h"
#include "frame/GameManager.h"
#include "frame/State_Main.h"
#include "frame/State_Playing.h"
#include "frame/UiResourcePresenters.h"
#include "gameplay/Gameplay.h"
#include "services/Profile.h"

namespace Pel {

using Infrastructure::Profile;

State_Win* State_Win::Setup(std::function<void()> onClose) {
    Host::Vibrate(150);
    onClose_ = std::move(onClose);
    // Drops the previous connection, so a repeated Setup leaves one click handler.
    continueClick_.Disconnect();
    engine::Ref<State_Win> self(this);
    if (engine::Button* b = continueButton.Get())
        continueClick_ = b->onClick.Connect([self] {
            if (State_Win* s = self.Get()) s->Continue();
        });
    return this;
}

void State_Win::Continue() {
    // The button and the back key both end up here; this latch keeps the reward from being paid
    // twice.
    if (continuing_) return;
    continuing_ = true;
    StartRoutine(ContinueRoutine(3));
    if (onClose_) onClose_();
}

void State_Win::Start() {
    const Info::Level& level = PlayInfo::level;
    // For example, a win reward of 50 and 10 kills at 5 each make 100.
    totalScore = level.winReward + level.killCountToWin * level.killReward;
    if (auto* t = levelLabel.Get()) t->text = "LEVEL " + std::to_string(Profile::Level()) + "\nCOMPLETED";
    if (auto* t = killCount.Get())
        t->text = std::to_string(level.killCountToWin) + "/" + std::to_string(level.killCountToWin);
    if (auto* t = score.Get()) t->text = std::to_string(Profile::Score());
    Host::PlaySound(Factory::Sounds().win, 1);
    // Raised only after the label has read it: finishing level 4 shows LEVEL 4 and stores 5.
    Profile::SetLevel(Profile::Level() + 1);
    StartRoutine(RewardCounting(1));
}

void State_Win::FixedUpdate() { Playing::MovePlayer(0); }

engine::Routine State_Win::RewardCounting(float duration) {
    // Copied, because the routine outlives this frame and PlayInfo::level could change during the
    // waits.
    const Info::Level level = PlayInfo::level;
    StartRoutine(CounterAnimation(winReward, level.winReward));
    co_await engine::WaitRealSeconds(duration * 0.5f);
    StartRoutine(CounterAnimation(killReward, level.killCountToWin * level.killReward));
    co_await engine::WaitRealSeconds(duration * 0.5f);
    StartRoutine(CounterAnimation(totalReward, totalScore));
}

engine::Routine State_Win::CounterAnimation(engine::Ref<engine::Text> text, int target, int start, int step) {
    int value = std::min(start, target);
    while (value < target) {
        if (engine::Random::Range(1, 100) < 50) Host::PlaySound(Factory::Sounds().multiplyReward, 1);
        // The value may pass the target, the shown text may not: a target of 20 shows 9, 18, 20.
        value += step;
        if (engine::Text* t = text.Get()) t->text = std::to_string(std::min(value, target));
        co_await engine::WaitSeconds(0.01f);
    }
}

engine::Routine State_Win::ContinueRoutine(float duration) {
    Screens::SetInteractable(continueButton.Get(), false);
    engine::Text* from = totalReward.Get();
    Tavrik::UiScoresPresenter::Add(from ? from->transform() : transform(), totalScore);
    // Paid before the wait, so the reward is in the profile even if the screen goes away before
    // the delay ends.
    Profile::SetScore(Profile::Score() + totalScore);
    co_await engine::WaitRealSeconds(duration);
    Tavrik::GameManager::OpenState<State_Main>();
    // Closes this screen when it was opened as a popup; nothing when it was the current state.
    GameState::Back();
}

}  // namespace Pel

PEL_REGISTER_TYPE(Pel::State_Win, "Pel.State_Win");
