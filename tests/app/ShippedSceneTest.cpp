// The shipped first scene, started in process as the program starts it: the follow camera keeps
// the player's rider in the picture (landscape and portrait windows, straight and curvy roads),
// and keys steer the rider through the real input path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/platform/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Input.h"
#include "engine/web/WebRequest.h"
#include "frame/GameManager.h"
#include "frame/InputManager.h"
#include "frame/Loader.h"
#include "frame/Loading.h"
#include "frame/PopupQueue.h"
#include "frame/Popup_Confirm.h"
#include "frame/Popup_Loading.h"
#include "frame/State_Main.h"
#include "frame/State_Playing.h"
#include "frame/testing/Reset.h"
#include "gameplay/Autopilot.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerCamera.h"
#include "gameplay/Playground.h"
#include "services/Profile.h"

namespace fs = std::filesystem;
using engine::KeyCode;
using State = Pel::Player::StateMode;

namespace {

class ShippedScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's start-up hooks run once per process, as in the program itself; ctest
        // runs every test in a process of its own.
        static bool started = false;
        if (started) GTEST_SKIP() << "the shipped scene starts once per process; run this test alone";
        started = true;
        dir_ = fs::temp_directory_path() / ("pel_shipped_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        engine::Log::SetMainThread();
        engine::Startup::Run(engine::StartupMoment::BeforeSplashScreen);
        engine::Application::SetDataDir(dir_.string());
        engine::Application::SetHeadless(true);
        engine::WebRequest::SetOffline(true);
        engine::Random::InitState(7);
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Time::SetTimeScale(1);
        ForgetFrameState();
        engine::Input::Reset();
        ASSERT_TRUE(engine::Scene::Current().Load("Scenes/Main"));
        engine::Startup::Run(engine::StartupMoment::AfterSceneLoad);
    }
    void TearDown() override {
        engine::Scene::Current().Reset();
        ForgetFrameState();
        engine::Input::Reset();
        engine::Application::ResetQuitRequest();
        fs::remove_all(dir_);
    }
    // What one start of the scene leaves behind in the frame's process-wide services.
    static void ForgetFrameState() { pel::testing::ResetFrameState(); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine::Engine::Instance().RunFrame();
    }
    static void PressKey(KeyCode key) {
        engine::Input::InjectKeyDown(key);
        Frames(1);
        engine::Input::InjectKeyUp(key);
        Frames(1);
    }
    // Waits out start-up until the main screen takes presses.
    static Pel::State_Main* MainScreen() {
        Pel::State_Main* main = nullptr;
        for (int i = 0; i < 60 * 10; ++i) {
            Frames(1);
            main = dynamic_cast<Pel::State_Main*>(Tavrik::GameManager::CurrentState());
            if (main && !Tavrik::GameManager::CurrentPopup() && main->startButton &&
                main->startButton->IsInteractable())
                break;
            main = nullptr;
        }
        if (!main) {
            Tavrik::GameState* now = Tavrik::GameManager::CurrentState();
            ADD_FAILURE() << "no main screen to start from; current screen "
                          << (now ? now->name() : std::string("none"))
                          << (Tavrik::GameManager::CurrentPopup() ? ", under a popup" : "");
        }
        return main;
    }
    // From the main screen, presses START and waits until the rider rides.
    static Pel::Player* StartLevel() {
        Pel::State_Main* main = MainScreen();
        if (!main) return nullptr;
        Frames(30);
        main->startButton->Press();
        for (int i = 0; i < 60 * 5; ++i) {
            Frames(1);
            Pel::Player* rider = Pel::Playground::Player();
            if (rider && rider->State() == State::Riding &&
                dynamic_cast<Pel::State_Playing*>(Tavrik::GameManager::CurrentState()))
                return rider;
        }
        ADD_FAILURE() << "START did not start the level";
        return nullptr;
    }
    static float SideOffset(const Pel::Player* rider) { return rider->ChildObject()->localPosition().x; }

    fs::path dir_;
};

TEST_F(ShippedScene, TheMainCameraKeepsThePlayersRiderNearTheCentreOfThePicture) {
    Pel::Player* rider = StartLevel();
    ASSERT_TRUE(rider);
    engine::Camera* camera = engine::Camera::main();
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->GetComponent<Pel::PlayerCamera>());
    const float startDistance = rider->ForwardPosition();

    // 30 seconds of play, steering now and then with the keys; the picture is checked each second.
    for (int second = 1; second <= 30; ++second) {
        const KeyCode key = second % 6 < 3 ? KeyCode::RightArrow : KeyCode::LeftArrow;
        if (second % 3 == 0) engine::Input::InjectKeyDown(key);
        Frames(60);
        engine::Input::InjectKeyUp(key);
        rider = Pel::Playground::Player();
        ASSERT_TRUE(rider);
        const engine::Vector3 v = camera->WorldToViewportPoint(rider->ChildPosition());
        SCOPED_TRACE(testing::Message() << "after " << second << " s: viewport " << v.x << ", " << v.y << ", "
                                        << v.z << ", rider state " << static_cast<int>(rider->State()));
        EXPECT_GT(v.z, 1.0f) << "in front of the camera";
        EXPECT_LT(v.z, 15.0f) << "close enough to read";
        EXPECT_NEAR(v.x, 0.5f, 0.25f);
        EXPECT_GT(v.y, 0.1f);
        EXPECT_LT(v.y, 0.5f) << "in the lower middle, with the road ahead above it";
    }
    EXPECT_GT(rider->ForwardPosition() - startDistance, 100.0f) << "the rider really drove away";
}

// One play of a level in a window of the given shape, steered with the arrow keys the way the
// autopilot suggests.
struct Framing {
    int level;
    uint64_t seed;
    int width, height;
};

void PrintTo(const Framing& f, std::ostream* os) {
    *os << "level " << f.level << ", seed " << f.seed << ", " << f.width << "x" << f.height;
}

class ShippedSceneFraming : public ShippedScene, public ::testing::WithParamInterface<Framing> {};

engine::Task<> SetProfileLevel(int level) {
    Infrastructure::Profile::SetLevel(level);
    co_await engine::Tasks::Yield();
}

TEST_P(ShippedSceneFraming, TheRiderStaysInTheMiddleOfThePictureThroughAWholeLevel) {
    const Framing f = GetParam();
    engine::Screen::SetSize(f.width, f.height);
    // After the profile has loaded and before the main screen resets the level for it.
    Infrastructure::Loader::AddPostloadAction(
        1000, [&f] { return SetProfileLevel(f.level); }, "StartLevel");
    engine::Random::InitState(f.seed);
    Pel::Player* rider = StartLevel();
    ASSERT_TRUE(rider);
    engine::Camera* camera = engine::Camera::main();
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->pixelWidth(), f.width);

    // Every third frame from the first second of riding until the playing screen closes after
    // the win or the knock-out (or two minutes): where the rider's body is in the picture.
    engine::Vector3 worst{0.5f, 0.5f, 0};
    float worstAt = 0, lowestY = 1, highestY = 0, nearest = 1e9f;
    int samples = 0, decided = 0;
    State worstState = State::Riding;
    KeyCode held = KeyCode::None;
    for (int frame = 1; frame <= 60 * 120; ++frame) {
        rider = Pel::Playground::Player();
        if (!rider || !dynamic_cast<Pel::State_Playing*>(Tavrik::GameManager::CurrentState())) break;
        const float want = Pel::Autopilot::Steer();
        const KeyCode key = want > 0.05f    ? KeyCode::RightArrow
                            : want < -0.05f ? KeyCode::LeftArrow
                                            : KeyCode::None;
        if (key != held) {
            if (held != KeyCode::None) engine::Input::InjectKeyUp(held);
            if (key != KeyCode::None) engine::Input::InjectKeyDown(key);
            held = key;
        }
        Frames(1);
        if (frame < 60 || frame % 3 != 0) continue;
        rider = Pel::Playground::Player();
        if (!rider) break;
        const engine::Vector3 v = camera->WorldToViewportPoint(rider->ChildPosition());
        ++samples;
        if (std::fabs(v.x - 0.5f) > std::fabs(worst.x - 0.5f)) {
            worst = v;
            worstAt = frame / 60.0f;
            worstState = rider->State();
        }
        if (rider->State() != State::Riding) ++decided;
        lowestY = std::min(lowestY, v.y);
        highestY = std::max(highestY, v.y);
        nearest = std::min(nearest, v.z);
    }
    if (held != KeyCode::None) engine::Input::InjectKeyUp(held);
    SCOPED_TRACE(
        testing::Message() << samples << " samples, " << decided << " after the level was decided; farthest "
                           << "sideways at " << worstAt << " s (rider state " << static_cast<int>(worstState)
                           << "): viewport " << worst.x << ", " << worst.y);
    EXPECT_LT(std::fabs(worst.x - 0.5f), 0.3f)
        << "well inside the picture sideways; farthest at " << worstAt << " s";
    EXPECT_GT(lowestY, 0.05f);
    EXPECT_LT(highestY, 0.6f) << "in the lower part, with the road ahead above it";
    EXPECT_GT(nearest, 1.0f) << "in front of the camera";
    EXPECT_GT(samples, 20 * 20) << "at least 20 s of riding were watched";
}

// Curvy desert and forest roads and the city, in a 16:9 landscape window and a phone held upright.
INSTANTIATE_TEST_SUITE_P(Shapes, ShippedSceneFraming,
                         ::testing::Values(Framing{6, 4, 1280, 720}, Framing{6, 4, 720, 1280},
                                           Framing{6, 11, 1280, 720}, Framing{6, 11, 720, 1280},
                                           Framing{10, 5, 1280, 720}, Framing{10, 5, 720, 1280},
                                           Framing{1, 3, 1280, 720}, Framing{1, 3, 720, 1280}),
                         [](const testing::TestParamInfo<Framing>& i) {
                             return "Level" + std::to_string(i.param.level) + "Seed" +
                                    std::to_string(i.param.seed) + "_" + std::to_string(i.param.width) + "x" +
                                    std::to_string(i.param.height);
                         });

TEST_F(ShippedScene, HeldKeysSteerTheRiderLikeTheDragPad) {
    Pel::Player* rider = StartLevel();
    ASSERT_TRUE(rider);
    auto* playing = dynamic_cast<Pel::State_Playing*>(Tavrik::GameManager::CurrentState());
    ASSERT_TRUE(playing && playing->controller);
    Pel::PlayerController* pad = playing->controller.Get();

    // Every key of the controls table that steers: held, the rider moves that way, smoothly;
    // released, the controller's value drops to 0 at once, as when a finger lifts off the pad.
    const struct {
        KeyCode key;
        float direction;
    } keys[] = {{KeyCode::RightArrow, 1}, {KeyCode::LeftArrow, -1}, {KeyCode::D, 1}, {KeyCode::A, -1}};
    for (const auto& k : keys) {
        SCOPED_TRACE(static_cast<int>(k.key));
        // From the side the key steers away from, so the road has room.
        const float before = SideOffset(rider);
        engine::Input::InjectKeyDown(k.key);
        float previous = before, largestStep = 0, previousValue = 0;
        bool valueGrows = true;
        for (int i = 0; i < 30; ++i) {
            Frames(1);
            const float now = SideOffset(rider);
            largestStep = std::max(largestStep, std::fabs(now - previous));
            previous = now;
            valueGrows = valueGrows && pad->Value * k.direction >= previousValue * k.direction;
            previousValue = pad->Value;
        }
        EXPECT_GT((SideOffset(rider) - before) * k.direction, 0.2f) << "the held key steers";
        EXPECT_TRUE(valueGrows) << "the value heads for the full steer step by step";
        EXPECT_LT(largestStep, 0.5f) << "no jumps between frames";
        engine::Input::InjectKeyUp(k.key);
        Frames(3);  // the next physics step after the release (60 frames, 50 steps a second)
        EXPECT_EQ(pad->Value, 0);
        const float rest = SideOffset(rider);
        Frames(10);
        EXPECT_EQ(SideOffset(rider), rest) << "without a key the rider holds its lane";
    }

    // The gamepad's d-pad and left stick steer the same way.
    Tavrik::InputDesktop::GamepadState pad1;
    pad1.connected = true;
    pad1.dpadRight = true;
    const struct {
        const char* name;
        Tavrik::InputDesktop::GamepadState state;
        float direction;
    } pads[] = {{"d-pad right", pad1, 1},
                {"stick left",
                 [] {
                     Tavrik::InputDesktop::GamepadState s;
                     s.connected = true;
                     s.leftStick = {-1, 0};
                     return s;
                 }(),
                 -1}};
    for (const auto& p : pads) {
        SCOPED_TRACE(p.name);
        const float before = SideOffset(rider);
        Tavrik::InputDesktop::SetGamepad(p.state);
        Frames(30);
        EXPECT_GT((SideOffset(rider) - before) * p.direction, 0.2f);
        Tavrik::InputDesktop::SetGamepad({});
        Frames(3);
        EXPECT_EQ(pad->Value, 0);
    }

    // Escape is the back key: during play it pauses the game under the pause popup.
    PressKey(KeyCode::Escape);
    EXPECT_NE(Tavrik::GameManager::CurrentPopup(), nullptr);
    EXPECT_EQ(engine::Time::timeScale(), 0);
}

TEST_F(ShippedScene, TheBackKeyOnTheMainScreenAsksBeforeQuitting) {
    Pel::State_Main* main = MainScreen();
    ASSERT_TRUE(main);
    Frames(30);
    PressKey(KeyCode::Escape);
    auto* question = dynamic_cast<Tavrik::Popup_Confirm*>(Tavrik::GameManager::CurrentPopup());
    ASSERT_TRUE(question) << "the quit question";
    EXPECT_FALSE(engine::Engine::Instance().IsQuitRequested());
    PressKey(KeyCode::Escape);  // the question's own back key answers no
    EXPECT_EQ(Tavrik::GameManager::CurrentPopup(), nullptr);
    EXPECT_EQ(Tavrik::GameManager::CurrentState(), main);
    EXPECT_FALSE(engine::Engine::Instance().IsQuitRequested());
    PressKey(KeyCode::Escape);  // asked again, and OK quits
    question = dynamic_cast<Tavrik::Popup_Confirm*>(Tavrik::GameManager::CurrentPopup());
    ASSERT_TRUE(question);
    ASSERT_TRUE(question->okButton);
    question->okButton->onClick.Invoke();
    Frames(1);
    EXPECT_TRUE(engine::Engine::Instance().IsQuitRequested());
}

}  // namespace
