// The pause and settings popups from the game's own templates, the settings record and the
// vibration switch.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/AudioManager.h"
#include "frame/Popup_Pause.h"
#include "frame/Popup_Settings.h"
#include "frame/Settings.h"
#include "frame/UiShowHide.h"
#include "frame/UiShowHideConfig.h"
#include "frame/Vibration.h"
#include "frame/testing/Reset.h"
#include "toolkit/Core.h"
#include "toolkit/PlayerPrefsEx.h"

using namespace engine;
using namespace Tavrik;

namespace {

// Records what the utility asks of the vibrator.
struct FakeVibrator : Vibration::Device {
    bool hasVibrator = true;
    bool hasAmplitude = true;
    // Points at a vector owned by the test, which must be set before the first call and must
    // outlive the fake.
    std::vector<std::string>* calls = nullptr;
    bool HasVibrator() override { return hasVibrator; }
    bool HasAmplitudeControl() override { return hasAmplitude; }
    void Vibrate(int64_t ms) override { calls->push_back("vibrate " + std::to_string(ms)); }
    // Writes the amplitude into the entry, so the expected strings also show which of the two
    // overloads was chosen.
    void Vibrate(int64_t ms, int amplitude) override {
        calls->push_back("vibrate " + std::to_string(ms) + " at " + std::to_string(amplitude));
    }
    void Cancel() override { calls->push_back("cancel"); }
};

class PopupsTest : public FrameTest {
protected:
    // Gives the test its own temporary data folder and loads the main scene from the game's
    // assets. The data folder is set before the preferences are opened, because their path is
    // built from persistentDataPath(). A failed ASSERT here makes the framework skip the test
    // body, but TearDown still runs.
    void SetUp() override {
        FrameTest::SetUp();
        Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pel_popups_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Application::SetDataDir(dir_);
        ASSERT_TRUE(Prefs::Open(Files::Combine(Application::persistentDataPath(), "prefs.sqlite")));
        Input::Reset();
        Screen::SetSize(1280, 720);
        UnloadConfigs();
        UiShowHide::InstallScreenHooks();
        Vibration::SetDeviceFactory(nullptr);
        ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));  // the canvas, the event system, the back key
        ASSERT_NE(GameManager::Canvas(), nullptr);
    }
    // The scene goes first, while preferences and data folder still exist for its components. The
    // preferences are closed before the folder that holds their file is removed.
    void TearDown() override {
        Scene::Current().Reset();
        Input::Reset();
        Screen::SetSize(1280, 720);
        // A factory set by a test may capture that test's locals by reference. Clearing it here
        // keeps later code from calling it after those locals are gone.
        Vibration::SetDeviceFactory(nullptr);
        UnloadConfigs();
        Prefs::Close();
        Application::SetDataDir("");
        std::filesystem::remove_all(dir_);
        FrameTest::TearDown();
    }
    static void UnloadConfigs() {
        UiShowHideConfig::Unload();
        Core::Unload();
    }
    // Key down and key up get a frame each, so the game sees the press and the release separately.
    // A press therefore costs two frames.
    void PressKey(KeyCode key) {
        Input::InjectKeyDown(key);
        Frames(1);
        Input::InjectKeyUp(key);
        Frames(1);
    }
    static RectTransform* RectOf(Component* c) { return GetRectTransform(c->gameObject()); }
    // A tap at the centre of the widget, through the event system.
    void Tap(Component* widget) {
        // The corners are read straight afterwards, so the layout has to be current or the tap
        // would land at an old position.
        Canvas::ForceUpdateCanvases();
        Vector3 corners[4];
        RectOf(widget)->GetWorldCorners(corners);
        // Corners 0 and 2 lie diagonally opposite, so their average is the centre. For corners
        // (100, 50) and (300, 150) that is (200, 100).
        Vector2 centre = (Vector2(corners[0]) + Vector2(corners[2])) * 0.5f;
        Input::InjectPointerDown(0, centre);
        Frames(1);
        Input::InjectPointerUp(0, centre);
        Frames(1);
    }
    // Opens the settings popup and lets it come to rest.
    Popup_Settings* OpenSettings() {
        auto* popup = GameManager::OpenPopup<Popup_Settings>();
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. A null
        // popup is therefore still returned to the caller.
        EXPECT_NE(popup, nullptr);
        // A little over one second at 60 frames per second, which leaves the show animation time
        // to end before a test taps anything.
        Frames(62);
        return popup;
    }
    void CloseWithBackKey() {
        PressKey(KeyCode::Escape);
        Frames(60);  // destroyed after its hide
    }

    std::string dir_;
};

}  // namespace

// --- Pause ---------------------------------------------------------------------------------------

TEST_F(PopupsTest, PauseFreezesTheGameAnimatesInRealTimeAndResumeRestoresTheTimeScale) {
    // What the level session does around the popup.
    Time::SetTimeScale(0);
    std::vector<bool> answers;
    // The callback puts the time scale back to 1, so the later check of timeScale also shows that
    // it ran. The Ref turns false once the popup is destroyed, which the end of the test relies
    // on.
    Ref<Popup_Pause> pause = GameManager::OpenPopup<Popup_Pause>()->Setup([&](bool home) {
        Time::SetTimeScale(1);
        answers.push_back(home);
    });
    ASSERT_TRUE(pause);
    Ref<UiShowHide> panel = pause->transform()->Find("Panel")->gameObject()->GetComponent<UiShowHide>();
    ASSERT_TRUE(panel);

    // Remembered while the time scale is 0, so that any progress of game time during the animation
    // would show up below.
    float frozen = Time::time();
    pause->resumeButton->Press();  // the panel's show has not begun: no input yet
    EXPECT_TRUE(answers.empty());

    Frames(63);
    EXPECT_FLOAT_EQ(Time::time(), frozen);          // the game stands still ...
    EXPECT_FLOAT_EQ(panel->canvasGroup->alpha, 1);  // ... while the popup came in
    EXPECT_EQ(RectOf(panel.Get())->localScale(), Vector3(1, 1, 1));

    Tap(pause->resumeButton.Get());
    // false means that the player did not choose home.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    // The popup stops being the current one as soon as it is closed, while its object lives on
    // until the hide has played.
    EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
    EXPECT_TRUE(pause);  // leaving with its hide
    EXPECT_FALSE(panel->Visible());
    // Two thirds of a second at 60 frames per second, enough for the hide to end and the object to
    // be destroyed.
    Frames(40);
    EXPECT_FALSE(pause);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(PopupsTest, HomeResumeAndTheBackKeyEachCloseThePopupAndAnswerOnce) {
    enum class How { Home, Resume, BackKey };
    struct Case {
        How how;
        bool home;
    };
    // The back key has to give the same answer as the resume button: false.
    for (const Case& c : {Case{How::Home, true}, Case{How::Resume, false}, Case{How::BackKey, false}}) {
        SCOPED_TRACE(static_cast<int>(c.how));
        // Lives for one round of the loop and is captured by reference. The round ends with a
        // check that the popup is destroyed, so no callback is left holding a dead reference.
        std::vector<bool> answers;
        Ref<Popup_Pause> pause =
            GameManager::OpenPopup<Popup_Pause>()->Setup([&](bool home) { answers.push_back(home); });
        Frames(62);
        switch (c.how) {
            case How::Home:
                Tap(pause->homeButton.Get());
                break;
            case How::Resume:
                Tap(pause->resumeButton.Get());
                break;
            case How::BackKey:
                PressKey(KeyCode::Escape);
                break;
        }
        EXPECT_EQ(answers, std::vector<bool>{c.home});
        EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
        // Nothing answers twice: not a second close, not the buttons while it leaves.
        if (pause) {
            // Both calls go directly to the popup and button, past the event system, so it is the
            // popup itself that has to refuse a second answer.
            pause->Close(true);
            pause->homeButton->Press();
        }
        EXPECT_EQ(answers, std::vector<bool>{c.home});
        Frames(40);
        EXPECT_FALSE(pause);
    }
}

// --- Settings popup ------------------------------------------------------------------------------

TEST_F(PopupsTest, AFreshInstallationShowsEverySwitchOn) {
    // The temporary data folder is new, so no stored preference exists and the values seen here
    // are the defaults.
    EXPECT_TRUE(Vibration::Enabled());
    Popup_Settings* popup = OpenSettings();
    EXPECT_TRUE(popup->musicToggle->isOn());
    EXPECT_TRUE(popup->soundToggle->isOn());
    EXPECT_TRUE(popup->vibraToggle->isOn());
    EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 1);  // showing the switches changed nothing
    EXPECT_FLOAT_EQ(AudioManager::SoundVolume(), 1);
}

TEST_F(PopupsTest, SwitchesShowTheSettingsWithoutChangingThemAndSetExactVolumes) {
    // 0.3 is neither off nor full, so it would reveal a popup that writes the volume back while it
    // sets up its switches. It also shows that a switch reads as on for a volume below 1.
    AudioManager::SetMusicVolume(0.3f);
    AudioManager::SetSoundVolume(0);
    Vibration::SetEnabled(false);

    Popup_Settings* popup = OpenSettings();
    EXPECT_TRUE(popup->musicToggle->isOn());
    EXPECT_FALSE(popup->soundToggle->isOn());
    EXPECT_FALSE(popup->vibraToggle->isOn());
    EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 0.3f);  // not rounded up by showing it

    // Switching off writes 0 and switching on writes 1. Music therefore goes from 0.3 to 0 and
    // then to 1, and the earlier level is not remembered.
    Tap(popup->musicToggle.Get());
    EXPECT_FALSE(popup->musicToggle->isOn());
    EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 0);
    Tap(popup->musicToggle.Get());
    EXPECT_FLOAT_EQ(AudioManager::MusicVolume(), 1);  // exactly 1, not the 0.3 before
    Tap(popup->soundToggle.Get());
    EXPECT_FLOAT_EQ(AudioManager::SoundVolume(), 1);
    Tap(popup->vibraToggle.Get());
    EXPECT_TRUE(Vibration::Enabled());
    // Leaves music and vibration off and sound on. This mixed state is what the reopened popup
    // must show, so a popup that merely showed its defaults would fail.
    Tap(popup->musicToggle.Get());
    Tap(popup->vibraToggle.Get());

    // The back key closes it; the next one shows what was chosen.
    CloseWithBackKey();
    EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
    popup = OpenSettings();
    EXPECT_FALSE(popup->musicToggle->isOn());
    EXPECT_TRUE(popup->soundToggle->isOn());
    EXPECT_FALSE(popup->vibraToggle->isOn());
}

TEST_F(PopupsTest, TheSettingsPopupClosesWithAClickOnItsCloseButton) {
    Popup_Settings* popup = OpenSettings();
    ASSERT_NE(popup->closeButton.Get(), nullptr);
    EXPECT_TRUE(popup->closeButton->gameObject()->activeInHierarchy());
    Tap(popup->closeButton.Get());
    EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
    Frames(60);  // destroyed after its hide
    // Searches the whole scene, which proves that the object is gone and not just that it is no
    // longer the current popup.
    EXPECT_TRUE(Scene::Current().FindObjectsOfType<Popup_Settings>().empty());
    // It opens and closes again the same way.
    popup = OpenSettings();
    Tap(popup->closeButton.Get());
    EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
}

TEST_F(PopupsTest, SwitchesPersistAcrossRuns) {
    Popup_Settings* popup = OpenSettings();
    // All three switches start out on, so one tap on each turns it off.
    Tap(popup->musicToggle.Get());
    Tap(popup->soundToggle.Get());
    Tap(popup->vibraToggle.Get());
    CloseWithBackKey();

    // A new run: the preference store is opened again from its file.
    std::string file = Prefs::Path();
    // Closing and reopening the store means that the integer read next has to come from the file.
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(file));
    // The fallback of -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(Prefs::GetInt(Vibration::kEnabledKey, -1), 0);
    popup = OpenSettings();
    EXPECT_FALSE(popup->musicToggle->isOn());
    EXPECT_FALSE(popup->soundToggle->isOn());
    EXPECT_FALSE(popup->vibraToggle->isOn());
}

TEST_F(PopupsTest, PopupsFitAndReadOnA720pWindowAndAnUprightPhone) {
    struct Size {
        int w, h;
    };
    for (Size size : {Size{1280, 720}, Size{720, 1280}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        Screen::SetSize(size.w, size.h);
        // Both popups are opened before anything is measured, so their texts are checked in a
        // single pass for each screen size.
        GameState* popups[] = {GameManager::OpenPopup<Popup_Pause>(),
                               GameManager::OpenPopup<Popup_Settings>()};
        Frames(62);
        // Corners, preferred sizes and glyph sizes are read below, and they are meaningful only
        // after the layout has been brought up to date for this screen size.
        Canvas::ForceUpdateCanvases();
        for (GameState* popup : popups) {
            ASSERT_NE(popup, nullptr);
            SCOPED_TRACE(popup->name());
            auto texts = popup->GetComponentsInChildren<Text>();
            // Without a minimum, a popup whose texts were not found would pass, because the loop
            // below would have nothing to check.
            EXPECT_GE(texts.size(), 3u);
            for (Text* text : texts) {
                SCOPED_TRACE(text->text);
                Vector3 c[4];
                RectOf(text)->GetWorldCorners(c);
                // Corner 0 holds the smallest coordinates and corner 2 the largest, so these four
                // checks keep the whole rectangle on the screen.
                EXPECT_GE(c[0].x, 0);
                EXPECT_GE(c[0].y, 0);
                EXPECT_LE(c[2].x, size.w);
                EXPECT_LE(c[2].y, size.h);
                EXPECT_GE(text->atlasPixelSize(), 22);  // pixels on screen
                Rect r = RectOf(text)->rect();
                // Being on the screen is not enough: the text must also fit its own rectangle, or
                // it would be cut off or spill over.
                EXPECT_LE(text->preferredWidth(), r.width);
                EXPECT_LE(text->preferredHeight(), r.height);
            }
        }
        GameManager::ClosePopup(true);
        Frames(60);
    }
}

// --- Settings record -----------------------------------------------------------------------------

TEST_F(PopupsTest, TheSettingsRecordLoadsWhenCreatedAndSavesOnPauseResumeAndQuit) {
    struct Case {
        const char* what;
        std::function<void()> notify;
    };
    const Case cases[] = {
        {"pause", [] { Engine::Instance().NotifyPause(true); }},
        {"resume", [] { Engine::Instance().NotifyPause(false); }},
        {"quit", [] { Engine::Instance().NotifyQuit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the record saved in the previous round. Otherwise the resume case could pass on
        // what the pause case had stored.
        PlayerPrefsEx::Delete(Settings::kDataKey);
        pel::testing::ResetSettings();
        Object* o = Object::Create("Settings");
        // The object is inactive while the component is added, so that the terms can be assigned
        // before activation brings the component to life.
        o->SetActive(false);
        o->AddComponent<Settings>()->terms = "Be kind.";
        o->SetActive(true);
        EXPECT_EQ(Settings::TermsDescription(), "Be kind.");
        EXPECT_FALSE(Settings::TermsAgree());
        EXPECT_TRUE(Settings::Vibration());
        // Both values are the opposite of the defaults checked just above, so finding them after
        // the reset proves that they were stored and loaded.
        Settings::SetTermsAgree(true);
        Settings::SetVibration(false);
        c.notify();
        Destroy(o);

        // A new process: the defaults, then the stored record when the component is created.
        pel::testing::ResetSettings();
        Object* again = Object::Create("Settings");
        again->AddComponent<Settings>();
        EXPECT_TRUE(Settings::TermsAgree());
        EXPECT_FALSE(Settings::Vibration());
        EXPECT_EQ(Settings::TermsDescription(), "");  // the component's own terms replace the stored text
        Destroy(again);
    }
}

TEST_F(PopupsTest, AnUnreadableSettingsRecordLeavesTheDefaults) {
    // Stores a value that differs from the default. If the damaged record were still accepted,
    // TermsAgree() would return true below.
    Settings::SetTermsAgree(true);
    Settings::Save();
    // Damage the stored file: valid scrambling of something that is not the record.
    std::string path = PlayerPrefsEx::ObjectFilePath(Settings::kDataKey);
    ASSERT_TRUE(std::filesystem::exists(path));
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the record is read again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "garbage that does not unscramble to JSON";
    pel::testing::ResetSettings();
    // Capturing starts before the component is created, because creating it is what loads the
    // record and logs the problem.
    Log::Capture cap;
    Object::Create("Settings")->AddComponent<Settings>();
    EXPECT_FALSE(Settings::TermsAgree());
    EXPECT_TRUE(Settings::Vibration());
    EXPECT_TRUE(cap.Contains("Settings"));
}

// --- Vibration -----------------------------------------------------------------------------------

TEST_F(PopupsTest, TheVibrationSwitchIsStoredAsAnInteger) {
    EXPECT_TRUE(Vibration::Enabled());  // missing means on
    Vibration::SetEnabled(false);
    EXPECT_EQ(Prefs::GetInt("Vibration.Enabled", -1), 0);
    EXPECT_FALSE(Vibration::Enabled());
    Vibration::SetEnabled(true);
    EXPECT_EQ(Prefs::GetInt("Vibration.Enabled", -1), 1);
    // Reads any positive number as on, here 5 as well as 1. Zero and negative numbers, here 0 and
    // -2, read as off.
    for (int stored : {5, 1}) {
        Prefs::SetInt("Vibration.Enabled", stored);
        EXPECT_TRUE(Vibration::Enabled()) << stored;
    }
    for (int stored : {0, -2}) {
        Prefs::SetInt("Vibration.Enabled", stored);
        EXPECT_FALSE(Vibration::Enabled()) << stored;
    }
}

TEST_F(PopupsTest, VibrateAsksTheDeviceOnlyWhenItCanAndMay) {
    struct Case {
        bool enabled, hasVibrator, hasAmplitude;
        int64_t ms;
        int amplitude;
        bool cancel;
        std::vector<std::string> calls;
    };
    // An amplitude of 0 selects the plain call, and 300 is limited to 255. With a duration of 0 a
    // requested cancel still goes through, but no vibration follows. When vibration is switched
    // off or there is no vibrator, nothing reaches the device, not even the cancel.
    const Case cases[] = {
        {true, true, true, 40, 0, false, {"vibrate 40"}},
        {true, true, true, 40, 300, true, {"cancel", "vibrate 40 at 255"}},
        {true, true, true, 40, 1, false, {"vibrate 40 at 1"}},
        {true, true, false, 40, 128, false, {"vibrate 40"}},  // no amplitude control
        {true, true, true, 0, 128, true, {"cancel"}},         // nothing to vibrate for
        {false, true, true, 40, 128, true, {}},               // switched off
        {true, false, true, 40, 128, true, {}},               // no vibrator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.hasVibrator << c.hasAmplitude << " " << c.ms << " "
                                        << c.amplitude << " " << c.cancel);
        std::vector<std::string> calls;
        int made = 0;
        // Counts how often a device is made. Since made starts at 0 in each round and must end at
        // 1, installing a factory also has to discard the device of the previous round.
        Vibration::SetDeviceFactory([&] {
            ++made;
            auto d = std::make_unique<FakeVibrator>();
            d->hasVibrator = c.hasVibrator;
            d->hasAmplitude = c.hasAmplitude;
            d->calls = &calls;
            return d;
        });
        Vibration::SetEnabled(c.enabled);
        Vibration::Vibrate(c.ms, c.amplitude, c.cancel);
        EXPECT_EQ(calls, c.calls);
        // Holds for the switched-off row too, so the device is looked up even when it is not going
        // to be used.
        EXPECT_TRUE(Vibration::IsInitialized());
        EXPECT_EQ(Vibration::HasVibrator(), c.hasVibrator);
        // Comes after the recorded calls were compared, so it cannot disturb them. Its purpose is
        // to show that a second request reuses the device.
        Vibration::Vibrate(c.ms);
        EXPECT_EQ(made, 1);  // looked for once
    }
}

TEST_F(PopupsTest, WithoutAGamepadVibratingDoesNothing) {
    // Headless runs touch no devices: there is no vibrator.
    Vibration::Vibrate(100, 200, true);
    // Cancelling without a device must be harmless as well.
    Vibration::Cancel();
    EXPECT_TRUE(Vibration::IsInitialized());
    EXPECT_FALSE(Vibration::HasVibrator());
    // A factory may return a null pointer. That counts as having no vibrator, and the Vibrate call
    // that follows must cope with it.
    Vibration::SetDeviceFactory([] { return std::unique_ptr<Vibration::Device>(); });
    Vibration::Vibrate(100);
    EXPECT_FALSE(Vibration::HasVibrator());
}

// --- Content -------------------------------------------------------------------------------------

TEST_F(PopupsTest, SharedSettingsAndPopupElementsAreSound) {
    // Capturing starts before the configurations and templates are used here, so that errors and
    // warnings logged while loading them are counted at the end.
    Log::Capture cap;
    const auto& configs = UiShowHideConfig::Instance().configs;
    ASSERT_FALSE(configs.empty());
    std::vector<int32_t> ids;
    for (const auto& s : configs) {
        SCOPED_TRACE(s.name);
        EXPECT_GT(s.id, 0);
        // Elements refer to a shared configuration by its id, so a duplicate would make that
        // lookup ambiguous. The id is added to the list after the check, or it would find itself.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), s.id), 0);
        ids.push_back(s.id);
        EXPECT_FLOAT_EQ(s.curve.Evaluate(1), 1);  // every transition ends exactly at its pose
        EXPECT_FLOAT_EQ(s.curve.Evaluate(0), 0);
    }
    // The popups' elements finish leaving before the popup is destroyed (0.5 s after the hide
    // request plus the hide's delay).
    for (const char* path : {"States/Popup_Pause", "States/Popup_Settings"}) {
        SCOPED_TRACE(path);
        // Inspects the template itself without opening the popup, so the check covers the content
        // as it is stored.
        Object* tmpl = Resources::LoadTemplate(path);
        ASSERT_NE(tmpl, nullptr);
        // The argument includes inactive children, so elements that start out hidden are checked
        // too.
        auto elements = tmpl->GetComponentsInChildren<UiShowHide>(true);
        EXPECT_GE(elements.size(), 2u);
        for (UiShowHide* e : elements) {
            // Works on a copy, so that putting in the shared curve below leaves the template
            // unchanged.
            UiShowHide::Config hide = e->hideConfig;
            // A shared configuration takes precedence when the id is found. Otherwise the
            // element's own curve is the one tested.
            if (auto* shared = UiShowHideConfig::GetStateById(e->hideConfigId)) hide.curve = shared->curve;
            // The curve must have reached 1 by 0.5. One that got there at 0.8 would still be
            // moving when the popup is destroyed, and the element would vanish in mid-animation.
            EXPECT_FLOAT_EQ(hide.curve.Evaluate(0.5f), 1) << e->name();
        }
    }
    // Prints the first captured entry of whatever type as a hint, and guards against an empty list
    // because the message is built from element 0.
    EXPECT_EQ(cap.Count(LogType::Error), 0) << (cap.Entries().empty() ? "" : cap.Entries()[0].message);
    EXPECT_EQ(cap.Count(LogType::Warning), 0);
}
