// The game's own screen templates and first scene, from the assets folder.
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/Game.h"
#include "frame/Loading.h"
#include "frame/Popup_Confirm.h"
#include "frame/Settings.h"
#include "frame/testing/Reset.h"
#include "toolkit/PlayerPrefsEx.h"

using namespace engine;
using namespace Tavrik;

namespace {
// Points the resources at the project's own assets after the base set-up, and clears injected
// input on both sides of a test so that a held key cannot reach the next one.
class ContentTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        FrameTest::TearDown();
    }
    // Press and release get a frame apiece, because screens see the key while a frame runs.
    // Injecting both at once could hide the press.
    void PressKey(KeyCode key) {
        Input::InjectKeyDown(key);
        Frames(1);
        Input::InjectKeyUp(key);
        Frames(1);
    }
};
}  // namespace

TEST_F(ContentTest, TheFirstSceneStartsIntoTheMainScreen) {
    Log::Capture cap;
    ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));
    // The engine runs the start-up hooks after the first scene loaded; these are the frame's.
    Infrastructure::Loader::OnRuntimeInitialize();
    Infrastructure::Loading::OnRuntimeInitialize();
    ASSERT_NE(GameManager::Canvas(), nullptr);
    ASSERT_NE(Popup_Loading::instance(), nullptr);
    EXPECT_EQ(Popup_Loading::instance()->transform()->parent(), GameManager::Canvas()->transform());
    // The main screen is expected after one frame, not straight after the hooks.
    Frames(1);
    ASSERT_NE(GameManager::CurrentState(), nullptr);
    EXPECT_EQ(GameManager::CurrentState()->name(), "State_Main");
    EXPECT_EQ(GameManager::CurrentState()->transform()->parent(), GameManager::Canvas()->transform());
    // Within three seconds the loading popup must close by itself and leave no other popup behind.
    Frames(3 * 60);
    EXPECT_EQ(Popup_Loading::instance(), nullptr);
    EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
    EXPECT_EQ(cap.Count(LogType::Error), 0) << (cap.Entries().empty() ? "" : cap.Entries()[0].message);
    EXPECT_EQ(cap.Count(LogType::Exception), 0);
}

TEST_F(ContentTest, TheFirstSceneKeepsTheSettingsAndSavesThemOnPauseResumeAndQuit) {
    // mkdtemp overwrites the X characters with a unique name, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/pel_settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    Application::SetDataDir(dir);
    // Settings kept in memory by earlier tests are dropped once the data folder is switched, so
    // that what follows comes from this folder.
    pel::testing::ResetSettings();
    const std::string file = PlayerPrefsEx::ObjectFilePath(Settings::kDataKey);
    {
        // What an earlier run saved is loaded when the scene's objects are created.
        Settings::Data earlier;
        // Differs from a fresh Settings::Data on purpose: TermsAgree() below can be true only if
        // the file was read while the scene loaded.
        earlier.termsAgree = true;
        PlayerPrefsEx::SetObject(Settings::kDataKey, earlier);
    }
    ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));
    EXPECT_EQ(Scene::Current().FindObjectsOfType<Settings>().size(), 1u);
    EXPECT_TRUE(Settings::TermsAgree());

    struct Case {
        const char* notice;
        std::function<void()> raise;
    } cases[] = {
        {"pause", [] { Engine::Instance().NotifyPause(true); }},
        {"resume", [] { Engine::Instance().NotifyPause(false); }},
        {"quit", [] { Engine::Instance().NotifyQuit(); }},
    };
    // The value flips each round (false, true, false), so a save that wrote the previous round's
    // settings would be caught.
    bool vibration = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        // With the file removed first, its existence after the notice proves that this very notice
        // saved it.
        std::filesystem::remove(file);
        vibration = !vibration;
        Settings::SetVibration(vibration);
        c.raise();
        ASSERT_TRUE(std::filesystem::exists(file));
        const Settings::Data stored = PlayerPrefsEx::GetObject(Settings::kDataKey, Settings::Data{});
        EXPECT_EQ(stored.vibration, vibration);
        // Changing one setting must keep the others, so the loaded agreement has to survive each
        // save.
        EXPECT_TRUE(stored.termsAgree);
    }
    Scene::Current().Reset();
    Engine::Instance().ResetTime();  // the quit notice is sent once per run
    pel::testing::ResetSettings();
    // The data folder setting is reset before the folder is deleted, so nothing later is pointed
    // at a missing path.
    Application::SetDataDir("");
    std::filesystem::remove_all(dir);
}

TEST_F(ContentTest, TheBackKeyGoesToTheTopmostScreenOnly) {
    ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));
    // Ref handles turn false once their object is destroyed, so the screens can be asked about
    // after they close.
    Ref<GameState> main = Game::OpenMainScreen();
    Ref<Popup_Confirm> confirm = GameManager::OpenPopup<Popup_Confirm>();
    std::vector<bool> answers;
    confirm->Setup("Leave?", true, true, [&](bool ok) { answers.push_back(ok); });
    Ref<Popup_Loading> loading = GameManager::OpenPopup<Popup_Loading>();  // above the confirmation

    PressKey(KeyCode::Escape);  // the loading popup ignores it, and blocks what lies below
    EXPECT_TRUE(loading);
    EXPECT_TRUE(confirm);
    GameManager::ClosePopup(loading.Get());
    PressKey(KeyCode::Escape);  // the confirmation answers false
    EXPECT_FALSE(confirm);
    // Exactly one answer: the first Escape, pressed with the loading popup on top, must not have
    // reached the confirmation.
    EXPECT_EQ(answers, std::vector<bool>{false});
    PressKey(KeyCode::Escape);  // the main screen is at the bottom of the history
    // With nothing to go back to, Escape leaves the main screen open.
    EXPECT_TRUE(main);
    EXPECT_EQ(GameManager::CurrentState(), main.Get());
}

TEST_F(ContentTest, ConfirmationPanelFitsItsText) {
    ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));
    struct Case {
        std::string text;
        bool ok;
        float height;
    };
    std::string longText;
    // Forty sentences make 1400 characters, far more than the panel can show, which drives it to
    // its upper limit of 450.
    for (int i = 0; i < 40; ++i)
        longText += "A rather long sentence that wraps. ";
    for (const Case& c : {Case{"Quit?", true, 200}, Case{"Quit?", false, 200}, Case{longText, true, 450}}) {
        Popup_Confirm* p = GameManager::OpenPopup<Popup_Confirm>();
        ASSERT_NE(p, nullptr);
        // Read before Setup, because Setup moves the label's lower edge. With an OK button the
        // text must end 55 units higher to leave room for it; without one it stays where the
        // template put it.
        float bottomBefore = GetRectTransform(p->descLabel->gameObject())->offsetMin().y;
        p->Setup(c.text, c.ok, true, nullptr);
        EXPECT_EQ(GetRectTransform(p->descLabel->gameObject())->offsetMin().y - bottomBefore,
                  c.ok ? 55.0f : 0.0f);
        EXPECT_EQ(p->okButton->gameObject()->activeSelf(), c.ok);
        // The height is checked only after a frame, which gives the panel its chance to adapt to
        // the new text.
        Frames(1);
        EXPECT_FLOAT_EQ(p->panel->rect().height, c.height) << c.text.size();
        GameManager::ClosePopup(true);
    }
    // A middle-sized text gets its own height: insets + text.
    Popup_Confirm* p = GameManager::OpenPopup<Popup_Confirm>();
    p->Setup(longText.substr(0, 180), true, false, nullptr);
    Frames(1);
    auto* label = GetRectTransform(p->descLabel->gameObject());
    // offsetMax is negative where the label ends below the panel's top edge, so its negation is
    // the upper inset. The lower inset is offsetMin, already raised for the OK button.
    float expected = -label->offsetMax().y + p->descLabel->preferredHeight() + label->offsetMin().y;
    // Makes sure the sample text falls between the limits of 200 and 450. At a limit, the final
    // comparison would not test the sum.
    ASSERT_GT(expected, 200);
    ASSERT_LT(expected, 450);
    EXPECT_FLOAT_EQ(p->panel->rect().height, expected);
}

TEST_F(ContentTest, ConfirmationButtonsAnswerAfterClosing) {
    ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));
    struct Case {
        bool okShown, cancelShown;
        const char* press;  // "ok", "cancel" or "background"
        std::vector<bool> answers;
        bool closes;
    };
    // Pressing the background counts as cancelling, but just where a cancel button is shown. In
    // the last case it neither answers nor closes, so the user has to press OK.
    for (const Case& c :
         {Case{true, true, "ok", {true}, true}, Case{true, true, "cancel", {false}, true},
          Case{true, true, "background", {false}, true}, Case{true, false, "background", {}, false}}) {
        SCOPED_TRACE(c.press);
        Ref<Popup_Confirm> p = GameManager::OpenPopup<Popup_Confirm>();
        std::vector<bool> answers;
        bool openDuringAnswer = true;
        p->Setup(c.okShown, c.cancelShown, [&](bool ok) {
            answers.push_back(ok);
            // Records inside the callback whether a popup is still open, so that an answer can
            // open another popup without it being closed by mistake.
            openDuringAnswer = GameManager::CurrentPopup() != nullptr;
        });
        Frames(1);
        std::string which = c.press;
        Button* b = which == "ok"       ? p->okButton.Get()
                    : which == "cancel" ? p->cancelButton.Get()
                                        : p->backgroundCancelButton.Get();
        b->Press();
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(!p, c.closes);
        if (!answers.empty()) {
            EXPECT_FALSE(openDuringAnswer);  // the popup closed first
        }
        // Closes the popup of the last case, which stayed open, so that no popup outlives its
        // round.
        GameManager::ClosePopup(true);
    }
}

TEST(ConfirmText, PlaceholdersAreFilledFromTheArguments) {
    // A plain TEST has no fixture, so the engine is started here and the scene is reset before and
    // after.
    Engine::Instance().Init({.headless = true});
    Scene::Current().Reset();
    Object* o = CreateUIObject("Popup");
    Object* label = CreateUIObject("Desc", o->transform());
    auto* text = label->AddComponent<Text>();
    // The popup is built by hand with just the label, so SetText must work without the buttons and
    // panel of the template.
    auto* p = o->AddComponent<Popup_Confirm>();
    p->descLabel = text;
    struct Case {
        std::string desc;
        std::vector<std::string> args;
        std::string shown;
    };
    Log::Capture cap;
    // Placeholders go by number, not by order of appearance, and braces around a word are left
    // alone. With one argument "{1}" has nothing to take: the text stays unchanged and a message
    // is logged.
    for (const Case& c :
         {Case{"Buy for {0} gems?", {"25"}, "Buy for 25 gems?"}, Case{"{1} then {0}", {"a", "b"}, "b then a"},
          Case{"No {placeholders} here", {}, "No {placeholders} here"},
          Case{"Needs {1}", {"only one"}, "Needs {1}"}}) {
        EXPECT_EQ(p->SetText(c.desc, c.args), p);
        EXPECT_EQ(text->text, c.shown);
    }
    EXPECT_TRUE(cap.Contains("does not take its 1 argument(s)"));
    Scene::Current().Reset();
}
