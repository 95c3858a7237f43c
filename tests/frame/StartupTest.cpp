/*
 * Runs the game's start-up in headless frames, from the first scene until the main screen is open
 * and the loading popup has gone. The Game component subscribes when it is created, Loading puts
 * up the popup, and Loader runs the added actions and then reports completion, upon which the main
 * screen opens under the popup. Game must therefore exist before the start-up hooks are called.
 * The remaining tests take the popup alone: its show count, the forced update that keeps it open,
 * and its place above other screens.
 */
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "frame/Game.h"
#include "frame/Loading.h"
#include "services/InfrastructureConfig.h"

using namespace engine;
using namespace Tavrik;
using Infrastructure::Loader;
using Infrastructure::Loading;

// A bare main screen: these tests are about start-up, not about the level it builds.
class TestMainScreen : public Tavrik::GameState {};
// The State_Main asset written in SetUp names this type, so the game's own code for opening the
// main screen gets the bare one.
PEL_REGISTER_TYPE(TestMainScreen, "Test.State_Main");

namespace {
// Logs before it waits, so the log holds the order in which actions start. The name is taken by
// value because the coroutine outlives the call; the log is a pointer and must outlive the
// coroutine.
Task<> Busy(std::vector<std::string>* log, std::string name, double seconds) {
    log->push_back(name);
    co_await Tasks::Delay(seconds);
}

class StartupTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        WriteAsset("States/Popup_Loading", R"({"template": {"name": "Popup_Loading",
            "transform": {"type": "RectTransform"},
            "components": [{"component": "Popup_Loading", "defaultObject": "Default", "updateObject": "Update"}],
            "children": [{"name": "Default", "transform": {"type": "RectTransform"}},
                         {"name": "Update", "active": false, "transform": {"type": "RectTransform"}}]}})");
        WriteState("State_Main", "Test.State_Main");
    }
    // The game-time moment (seconds) at which the loading popup is found closed.
    float RunUntilLoadingCloses(int maxFrames = 600) {
        // Steps one frame at a time for at most ten seconds. The -1 for a popup that never closes
        // fails the caller's lower bound.
        for (int i = 0; i < maxFrames; ++i) {
            Frames(1);
            if (!Popup_Loading::instance()) return Time::time();
        }
        return -1;
    }
};
}  // namespace

TEST_F(StartupTest, FirstSceneToMainScreen) {
    // The first scene: the game entry subscribes when created, before the start-up hooks.
    Object::Create("Game")->AddComponent<Game>();
    std::vector<std::string> log;
    // Added out of order on purpose: the expected log shows that smaller numbers run first,
    // whatever the order of adding.
    for (int p : {100, 20, 80, 50})
        Loader::AddPostloadAction(p, [&log, p] { return Busy(&log, "post " + std::to_string(p), 0.1); });
    // After-scene-load hooks, in an order of their own.
    Loading::OnRuntimeInitialize();
    Loader::OnRuntimeInitialize();
    // This handler is added after Game's, so finding State_Main here shows that Game has opened
    // the main screen by then.
    Loader::OnLoadCompleted().Add([&] {
        GameState* s = GameManager::CurrentState();
        log.push_back(std::string("other handler sees ") + (s ? s->name() : "nothing"));
    });
    ASSERT_NE(Popup_Loading::instance(), nullptr);
    EXPECT_EQ(GameManager::CurrentPopup(), Popup_Loading::instance());

    // The frame limit turns a load that never ends into a failed check instead of a hang.
    for (int i = 0; i < 300 && !Loader::IsCompleted(); ++i)
        Frames(1);
    ASSERT_TRUE(Loader::IsCompleted());
    EXPECT_EQ(log, (std::vector<std::string>{"post 20", "post 50", "post 80", "post 100",
                                             "other handler sees State_Main"}));
    EXPECT_EQ(GameManager::typeStack().size(), 1u);
    EXPECT_NE(Popup_Loading::instance(), nullptr);  // still covering the main screen
}

TEST_F(StartupTest, TheLoadingPopupClosesAtThreeSecondsOrAHundredMillisecondsAfterCompletion) {
    struct Case {
        double loadSeconds;
        float closesAt;
    };
    // The popup closes at the later of 3 s and load end plus 0.1 s: a load of 0.5 s gives 3.0, one
    // of 4.0 s gives 4.1.
    for (Case c : {Case{0.5, 3.0f}, Case{4.0, 4.1f}}) {
        SCOPED_TRACE(c.loadSeconds);
        // The expected times are absolute, so the engine is started afresh for each case.
        Engine::Instance().Init({.headless = true});  // game time from 0
        Scene::Current().Reset();
        ResetFrame();
        Object::Create("Game")->AddComponent<Game>();
        // The delay is one frame short of loadSeconds, which leaves room for the frame in which
        // its end is noticed.
        Loader::AddPostloadAction(20, [s = c.loadSeconds - 1.0 / 60] { return Tasks::Delay(s); });
        Loading::OnRuntimeInitialize();
        Loader::OnRuntimeInitialize();
        float closed = RunUntilLoadingCloses();
        // Never early; late by the frames the waits take to be noticed at most.
        EXPECT_GE(closed, c.closesAt - 1e-3f);
        EXPECT_LE(closed, c.closesAt + 2.5f / 60);
        EXPECT_NE(dynamic_cast<GameState*>(GameManager::CurrentState()), nullptr);
        EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
    }
}

TEST_F(StartupTest, LoadingShowAndHideAreCounted) {
    Loading::Show();
    Ref<Popup_Loading> first = Popup_Loading::instance();
    Loading::Show();
    EXPECT_EQ(Popup_Loading::instance(), first.Get());  // one popup for both requests
    EXPECT_EQ(GameManager::stateStack().size(), 1u);
    // The count goes from two to one, so the popup stays; the next Hide brings it to zero and
    // closes it at once, without a frame.
    Loading::Hide();
    EXPECT_TRUE(first);
    Loading::Hide();
    EXPECT_FALSE(first);
    EXPECT_EQ(Popup_Loading::instance(), nullptr);
    // The count must not drop below zero, or the next Show would only bring it back to zero and no
    // popup would open.
    Loading::Hide();  // without a Show: nothing
    EXPECT_EQ(Popup_Loading::count(), 0);
    Loading::Show();
    EXPECT_NE(Popup_Loading::instance(), nullptr);
}

TEST_F(StartupTest, AForcedUpdateKeepsTheLoadingPopupAndShowsItsNotice) {
    bool forced = true;
    // The source captures forced by reference, so the test can change the answer while the popup
    // is open.
    pel::testing::SetPopupLoadingUpdateSource([&] { return forced; });
    Loading::Show();
    Ref<Popup_Loading> popup = Popup_Loading::instance();
    Frames(1);
    Loading::Hide();
    Loading::Hide();
    Frames(1);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->updateObject->activeSelf());
    EXPECT_FALSE(popup->defaultObject->activeSelf());
    popup->Back();  // the back key does nothing on it
    EXPECT_TRUE(popup);

    forced = false;
    // The popup asks the source again as frames run, so the notice gives way to the normal view.
    // The hides refused earlier do not close it now; it takes a new Hide.
    Frames(1);
    EXPECT_FALSE(popup->updateObject->activeSelf());
    EXPECT_TRUE(popup->defaultObject->activeSelf());
    Loading::Hide();
    EXPECT_FALSE(popup);
}

TEST_F(StartupTest, TheUpdateModeIsReadFromTheInfrastructureConfiguration) {
    Log::Capture cap;  // the test assets hold no configuration: its defaults are used
    pel::testing::SetPopupLoadingUpdateSource(nullptr);
    // Update returns a reference to the shared configuration, so the mode is saved here and put
    // back at the end for later tests.
    auto& update = Infrastructure::Config::Update();
    auto saved = update.mode;
    update.mode = Infrastructure::Model::Update::Mode::Soft;
    EXPECT_FALSE(Popup_Loading::IsUpdateForced());
    update.mode = Infrastructure::Model::Update::Mode::Force;
    EXPECT_TRUE(Popup_Loading::IsUpdateForced());
    Loading::Show();
    // Show and Hide balance, yet the popup stays open because the mode is Force.
    Loading::Hide();
    EXPECT_NE(Popup_Loading::instance(), nullptr);
    update.mode = saved;
}

TEST_F(StartupTest, TheLoadingPopupIsDrawnAboveScreensOpenedAfterIt) {
    Object* canvas = CreateUIObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameManager::SetCanvas(canvas->GetComponent<Canvas>());
    Loading::Show();
    GameState* main = Game::OpenMainScreen();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->transform()->parent(), canvas->transform());
    EXPECT_LT(Popup_Loading::instance()->transform()->GetSiblingIndex(),
              main->transform()->GetSiblingIndex());
    // Siblings with a higher index are drawn later and so on top. The main screen, opened second,
    // starts out above the popup, and within one frame the popup moves past it.
    Frames(1);
    EXPECT_GT(Popup_Loading::instance()->transform()->GetSiblingIndex(),
              main->transform()->GetSiblingIndex());
}
