// The game screens with their real templates: counters, labels, the win test, the payment on
// continue and the lose screen's delayed elements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/ui/Canvas.h"
#include "frame/GameManager.h"
#include "frame/State_Lose.h"
#include "frame/State_Main.h"
#include "frame/State_Playing.h"
#include "frame/State_Win.h"
#include "frame/UiShowHide.h"
#include "frame/testing/Reset.h"
#include "gameplay/Factory.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayInfo.h"
#include "services/Profile.h"

using namespace engine;
using namespace Pel;
using Infrastructure::Profile;
using Tavrik::GameManager;

namespace {

// Fixture for the screen tests. The host callbacks set in SetUp write into sounds and vibrations,
// so a test can check which clip played and how long the phone buzzed without any real output.
class ScreensTest : public ::testing::Test {
protected:
    std::vector<std::string> sounds;
    std::vector<int> vibrations;

    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        Time::SetTimeScale(1);
        Random::InitState(99);
        Resources::SetAssetsFolder(PEL_SOURCE_DIR "/assets");
        // The resets come first and the hooks and callbacks after them, so a test starts from
        // cleared state and then adds just what it needs.
        pel::testing::ResetFrameState();
        Tavrik::UiShowHide::InstallScreenHooks();
        Profile::ResetState();
        Host::Reset();
        Screens::InstallGameplayHooks();
        auto& h = Host::Installed();
        // Both callbacks capture this and are valid only while the fixture lives, which is why
        // TearDown calls Host::Reset before the fixture goes.
        h.playSound = [this](const std::string& clip, float) { sounds.push_back(clip); };
        h.vibrate = [this](int ms) { vibrations.push_back(ms); };
        auto& fx = Factory::Instance().soundEffects;
        // Distinct clip names let a test tell from the recorded string alone which effect was
        // asked for.
        fx.start = "start";
        fx.win = "win";
        fx.lose = "lose";
        fx.multiplyReward = "multiply";
        PlayInfo::Reset();
    }
    void TearDown() override {
        Scene::Current().Reset();
        pel::testing::ResetFrameState();
        Host::Reset();
        Profile::ResetState();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Engine::Instance().RunFrame();
    }
    // Runs whole frames until game time has moved on by s. It waits on scaled time, so with a time
    // scale of 0 it would loop forever; SetUp sets the scale to 1. The small tolerance keeps a
    // float rounding shortfall from costing an extra frame.
    void Seconds(float s) {
        const float end = Time::time() + s;
        while (Time::time() < end - 1e-6f)
            Frames(1);
    }
    static std::string TextOf(const Ref<Text>& t) { return t ? t->text : "<none>"; }
};

// The counter shows multiples of nine and then the target itself: 20 gives 9, 18, 20. A target
// that is a multiple, such as 18, appears once, and 0 leaves the text untouched.
TEST_F(ScreensTest, CounterAnimationStepsByNineAndEndsOnTheTarget) {
    struct Case {
        int target;
        std::vector<std::string> shown;
    };
    for (const Case& c :
         {Case{10, {"9", "10"}}, Case{18, {"9", "18"}}, Case{20, {"9", "18", "20"}}, Case{0, {}}}) {
        SCOPED_TRACE(c.target);
        Object* o = Object::Create("Counter");
        auto* holder = o->AddComponent<Text>();
        holder->text = "keep";
        std::vector<std::string> seen;
        holder->StartRoutine(State_Win::CounterAnimation(Ref<Text>(holder), c.target));
        for (int i = 0; i < 30; ++i) {
            // Stores a text only when it changes. Until something has been seen, the starting text
            // "keep" is the one to compare with. Sampling before the frame also catches a first
            // step taken as soon as the routine starts.
            if (seen.empty() ? holder->text != "keep" : seen.back() != holder->text)
                seen.push_back(holder->text);
            Frames(1);
        }
        EXPECT_EQ(seen, c.shown);
        Destroy(o);
    }
}

TEST_F(ScreensTest, WinScreenCountsRewardsAndPaysTheScoreOnlyOnContinueOnce) {
    Profile::SetLevel(7);
    Profile::SetScore(1000);
    // The expected total is 100 for the win plus 5 kills at 20 each, which makes 200.
    PlayInfo::level.winReward = 100;
    PlayInfo::level.killCountToWin = 5;
    PlayInfo::level.killReward = 20;
    auto* win = GameManager::OpenState<State_Win>();
    ASSERT_NE(win, nullptr);
    int closed = 0;
    win->Setup([&] { ++closed; });
    // Checked before a frame has run, so the vibration must come from opening the screen or from
    // Setup.
    EXPECT_EQ(vibrations, std::vector<int>{150});
    Frames(1);
    EXPECT_EQ(win->totalScore, 200);
    EXPECT_EQ(TextOf(win->levelLabel), "LEVEL 7\nCOMPLETED");
    EXPECT_EQ(TextOf(win->killCount), "5/5");
    EXPECT_EQ(TextOf(win->score), "1000");
    // The profile has already moved on to level 8 while the label still names level 7, the one
    // just won.
    EXPECT_EQ(Profile::Level(), 8);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0], "win");

    // Two seconds are enough for the counters to finish: 200 needs 22 steps of nine to reach 198,
    // then one to the target.
    Seconds(2);
    EXPECT_EQ(TextOf(win->winReward), "100");
    EXPECT_EQ(TextOf(win->killReward), "100");
    EXPECT_EQ(TextOf(win->totalReward), "200");
    EXPECT_EQ(Profile::Score(), 1000) << "nothing is paid before continue";

    win->continueButton->onClick.Invoke();
    win->Back();  // the back key does what continue does, and it happens once
    win->continueButton->onClick.Invoke();
    // Three requests to continue give one callback and one payment, 1000 + 200 = 1200. A second
    // payment would show as 1400.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Profile::Score(), 1200);
    EXPECT_FALSE(win->continueButton->IsInteractable());

    // The callback given to Setup merely counts, so the change to the main screen has to come from
    // the game's own code.
    Seconds(3.1f);
    auto* main = dynamic_cast<State_Main*>(GameManager::CurrentState());
    ASSERT_NE(main, nullptr);
    Frames(1);
    EXPECT_EQ(TextOf(main->levelCounter), "8");
    EXPECT_EQ(TextOf(main->scoreCounter), "1200");
    EXPECT_EQ(Profile::Score(), 1200);
}

TEST_F(ScreensTest, LoseScreenNamesTheLevelAndBringsItsButtonsInAfterASecond) {
    Profile::SetLevel(3);
    auto* lose = GameManager::OpenState<State_Lose>();
    ASSERT_NE(lose, nullptr);
    std::vector<bool> answers;
    lose->Setup([&](bool revived) { answers.push_back(revived); });
    Frames(1);
    EXPECT_EQ(TextOf(lose->levelLabel), "LEVEL 3\nFAILED!");
    EXPECT_EQ(sounds, std::vector<std::string>{"lose"});
    // The show/hide element sits on the parent of the try-again button, so it is looked up from
    // there.
    auto* buttons =
        lose->tryAgainButton->transform()->parent()->gameObject()->GetComponent<Tavrik::UiShowHide>();
    ASSERT_NE(buttons, nullptr);
    // With the frame already run this is about 0.92 s after opening, and the next wait brings it
    // to about 1.22 s, so the two checks lie on either side of one second.
    Seconds(0.9f);
    EXPECT_FALSE(buttons->Visible()) << "still waiting";
    Seconds(0.3f);
    EXPECT_TRUE(buttons->Visible());

    lose->adButton->onClick.Invoke();  // no ad provider: not completed, the button comes back
    EXPECT_TRUE(lose->adButton->IsInteractable());
    EXPECT_TRUE(answers.empty());

    // Back may destroy the screen, so the button reference is copied out first. A Ref tests false
    // once its object is gone, which makes both safe to ask afterwards.
    Ref<State_Lose> still(lose);
    Ref<Button> tryAgain = lose->tryAgainButton;
    lose->Back();                              // the back key tries again
    if (tryAgain) tryAgain->onClick.Invoke();  // a second try (if it could still be pressed) does nothing
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_NE(dynamic_cast<State_Main*>(GameManager::CurrentState()), nullptr);
    Frames(1);
    EXPECT_FALSE(still) << "the lose screen goes at once";
}

TEST_F(ScreensTest, MainScreenBuildsTheLevelAndStartsItIntoThePlayingScreen) {
    Profile::SetLevel(2);
    Profile::SetScore(870);
    auto* main = GameManager::OpenState<State_Main>();
    ASSERT_NE(main, nullptr);
    Frames(1);
    EXPECT_EQ(TextOf(main->levelCounter), "2");
    EXPECT_EQ(TextOf(main->scoreCounter), "870");
    EXPECT_GT(PlayInfo::level.botsCount, 0) << "the level was built";
    main->startButton->onClick.Invoke();
    EXPECT_TRUE(main->IsCountingDown());
    EXPECT_EQ(GameManager::CurrentState(), main) << "the countdown comes first";
    // Three countdown steps, plus 0.05 s for the frames in which their ends are noticed.
    Seconds(3 * State_Main::kCountdownStep + 0.05f);
    auto* playing = dynamic_cast<State_Playing*>(GameManager::CurrentState());
    ASSERT_NE(playing, nullptr);
    // Two entries mean that the playing screen was added on top of the main screen and did not
    // replace it.
    EXPECT_EQ(GameManager::typeStack().size(), 2u);
    Frames(2);
    EXPECT_EQ(TextOf(playing->killCounter), "0/" + std::to_string(PlayInfo::level.killCountToWin));
    EXPECT_EQ(sounds.front(), "start");
}

}  // namespace
