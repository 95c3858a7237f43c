// The flow of a level through the shipped first scene and screens, driven like a player drives
// it (pointer events through the event system): the start countdown, the steering hint, one
// title at a time, the rider kept clear of the main screen's panels, and the lose screen's ad
// button without an ad network.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/AudioManager.h"
#include "frame/Game.h"
#include "frame/Settings.h"
#include "frame/State_Lose.h"
#include "frame/State_Main.h"
#include "frame/State_Playing.h"
#include "frame/State_Win.h"
#include "frame/UiShowHide.h"
#include "frame/UiShowHideConfig.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"
#include "services/Ad.h"
#include "services/Profile.h"
#include "toolkit/Core.h"

using namespace engine;
using namespace Pel;
using Tavrik::GameManager;

namespace {

// The box starts inside out, with min at 1e9 and max at -1e9, so the first point added becomes
// both corners. Adding (3, 4) and then (1, 9) gives min (1, 4) and max (3, 9).
struct ScreenBox {
    Vector2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
    void Add(Vector2 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    // The comparisons are strict, so boxes that merely share an edge do not overlap: 0 to 10
    // against 10 to 20 fails at 10 < 10. A box with no points overlaps nothing.
    bool Overlaps(const ScreenBox& o) const {
        return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
    }
    // Add moves both axes together, so looking at x is enough. A single point gives min equal to
    // max, which is not empty.
    bool Empty() const { return min.x > max.x; }
};

// Takes the widget's world corners to screen space and encloses them, so a rotated rectangle
// yields its upright bounding box. The camera stays null when no canvas is found above the widget.
ScreenBox BoxOf(const RectTransform* rect) {
    Vector3 corners[4];
    rect->GetWorldCorners(corners);
    const Camera* camera = nullptr;
    if (auto* canvas = rect->GetComponentInParent<Canvas>()) camera = canvas->eventCamera();
    ScreenBox box;
    for (const Vector3& c : corners)
        box.Add(RectTransformUtility::WorldToScreenPoint(camera, c));
    return box;
}

// How opaque a graphic is drawn: its colour's alpha times the alpha of every group above it.
float DrawnAlpha(const Graphic* g) {
    // An inactive or disabled graphic counts as 0, so callers can treat hidden and fully
    // transparent alike.
    if (!g->gameObject()->activeInHierarchy() || !g->enabled()) return 0;
    float alpha = g->color.a;
    // The walk starts at the graphic's own object, so a group sitting on it counts too. A colour
    // alpha of 0.8 under two groups of 0.5 gives 0.2.
    for (const Transform* t = g->transform(); t; t = t->parent()) {
        if (auto* group = t->gameObject()->GetComponent<CanvasGroup>()) {
            alpha *= group->alpha;
            // The group's own alpha is already multiplied in here; only the groups further up are
            // left out.
            if (group->ignoreParentGroups) break;
        }
    }
    return alpha;
}

// Whether every line of a text fits its rectangle (a line that does not is not drawn at all).
bool WhollyLaidOut(const Text* t) {
    // Without the check for emptiness, a text with no lines at all would pass as 0 == 0.
    const TextLayout& layout = t->layout();
    return !layout.lines.empty() && static_cast<int>(layout.lines.size()) == layout.totalLines;
}

// Loads the real main scene for each test and opens the main screen. The helpers act through
// injected input and whole frames, so a test reaches a later screen by the same steps as a player.
class FlowTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Replaces the temporary assets folder the base class has just set. It has to follow
        // FrameTest::SetUp, which remembers the earlier folder for its TearDown to restore.
        Resources::SetAssetsFolder(std::string(PEL_SOURCE_DIR) + "/assets");
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/pel_flow_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Application::SetDataDir(dir_);
        Input::Reset();
        Screen::SetSize(1280, 720);
        // FrameTest::SetUp clears the screens' hide and show hooks, so hooks can be installed only
        // after it.
        Tavrik::UiShowHide::InstallScreenHooks();
        Infrastructure::Profile::ResetState();
        Host::Reset();
        Screens::InstallGameplayHooks();
        PlayInfo::Reset();
        ASSERT_TRUE(Scene::Current().Load("Scenes/Main"));
        ASSERT_NE(GameManager::Canvas(), nullptr);
        // The cast gives null if some other screen type opened, which the next line turns into a
        // failure of the whole test.
        main_ = dynamic_cast<State_Main*>(Tavrik::Game::OpenMainScreen());
        ASSERT_NE(main_, nullptr);
        // 30 frames are half a second at 60 frames a second, time for the screen to finish opening
        // before a test looks at it.
        Frames(30);
    }
    void TearDown() override {
        // The scene goes first, while the profile, the configuration and the data folder that its
        // objects may use are still there.
        Scene::Current().Reset();
        Input::Reset();
        Host::Reset();
        Infrastructure::Profile::ResetState();
        Tavrik::UiShowHideConfig::Unload();
        Tavrik::Core::Unload();
        Application::SetDataDir("");
        std::filesystem::remove_all(dir_);
        FrameTest::TearDown();
    }
    void Seconds(float s) {
        const float end = Time::time() + s;
        // The small slack keeps rounding in the summed frame times from adding an extra frame. The
        // loop relies on time advancing with each frame.
        while (Time::time() < end - 1e-6f)
            Frames(1);
    }
    // A click at the centre of the widget, through the event system.
    void Click(Component* widget) {
        // A failed ASSERT leaves only this helper; the calling test records the failure and goes
        // on.
        ASSERT_NE(widget, nullptr);
        // Brings the layout up to date, so that the box is measured where the widget is now.
        Canvas::ForceUpdateCanvases();
        ScreenBox box = BoxOf(GetRectTransform(widget->gameObject()));
        Vector2 centre = (box.min + box.max) * 0.5f;
        Input::InjectPointerDown(Input::kMousePointerId, centre);
        // Press and release fall in separate frames at the same point, so the event system sees a
        // click and no drag.
        Frames(1);
        Input::InjectPointerUp(Input::kMousePointerId, centre);
        Frames(1);
    }
    // Presses START and waits out the countdown: the playing screen once it is current.
    State_Playing* StartLevel() {
        Click(main_->startButton.Get());
        // Gives up after 600 frames, about ten seconds, and returns null, so callers have to check
        // the result.
        for (int i = 0; i < 10 * 60; ++i) {
            if (auto* p = dynamic_cast<State_Playing*>(GameManager::CurrentState())) return p;
            Frames(1);
        }
        return nullptr;
    }
    // The screens that draw a title (a text of 48 units or more) that can be seen.
    static std::set<std::string> ScreensShowingTitles() {
        // Looks at the screens found in the scene and not just the current one; that is how a
        // closing screen still fading out under a new one is noticed. Names go into a set, so two
        // large texts of one screen count once.
        std::set<std::string> out;
        for (Tavrik::GameState* s : Scene::Current().FindObjectsOfType<Tavrik::GameState>())
            for (Text* t : s->GetComponentsInChildren<Text>())
                if (t->fontSize >= 48 && !t->text.empty() && DrawnAlpha(t) > 0.02f) out.insert(s->name());
        return out;
    }
    // Runs frames, failing when two screens show a title in one of them.
    void FramesWithOneTitle(int n, const char* stage) {
        // The check follows every single frame, so an overlap lasting one frame is caught. It
        // stops at the first one, which keeps a long overlap from flooding the output, and the
        // failure does not end the test.
        for (int i = 0; i < n; ++i) {
            Frames(1);
            auto titles = ScreensShowingTitles();
            if (titles.size() > 1) {
                std::string names;
                for (auto& t : titles)
                    names += t + " ";
                ADD_FAILURE() << stage << ", frame " << i << ": titles of " << names;
                return;
            }
        }
    }
    // References whose rider is gone are skipped, so the pointers returned are not null.
    static std::vector<Player*> Riders() {
        std::vector<Player*> out;
        for (auto& r : Playground::Players())
            if (Player* p = r.Get()) out.push_back(p);
        return out;
    }

    std::string dir_;
    // A plain pointer to the screen opened in SetUp. A test that leaves the main screen and comes
    // back must set it again before using its buttons.
    State_Main* main_ = nullptr;
};

}  // namespace

TEST_F(FlowTest, ACountdownRunsBeforeTheRidersSetOff) {
    ASSERT_NE(main_->countdownLabel.Get(), nullptr);
    EXPECT_FALSE(main_->countdownLabel->gameObject()->activeInHierarchy());
    const std::vector<Player*> riders = Riders();
    // More than one rider is required, so that the checks below cover others besides the player.
    ASSERT_GT(riders.size(), 1u);
    std::vector<Vector3> at;
    at.reserve(riders.size());
    for (Player* p : riders)
        at.push_back(p->transform()->position());

    Click(main_->startButton.Get());
    EXPECT_FALSE(main_->startButton->gameObject()->activeInHierarchy()) << "the count takes its place";
    EXPECT_FALSE(main_->settingsButton->IsInteractable());
    std::vector<std::string> shown;
    while (dynamic_cast<State_Main*>(GameManager::CurrentState()) == main_ && shown.size() < 10) {
        Text* label = main_->countdownLabel.Get();
        // The label is read every frame but stored only when its text differs from the last entry,
        // so "3" shown for many frames is recorded once. The cap of 10 entries ends the loop if
        // the text keeps changing.
        if (label->gameObject()->activeInHierarchy() && (shown.empty() || shown.back() != label->text)) {
            shown.push_back(label->text);
            EXPECT_TRUE(WhollyLaidOut(label)) << "\"" << label->text << "\" does not fit its rectangle";
            EXPECT_GT(DrawnAlpha(label), 0.5f);
        }
        // Checked while the main screen is still current, so a rider that sets off before the
        // screen changes fails here.
        for (Player* p : riders)
            EXPECT_EQ(p->State(), Player::StateMode::Ready);
        Frames(1);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
    // The loop ends on the first frame with another screen, and even then the positions must equal
    // those taken before the click.
    for (size_t i = 0; i < riders.size(); ++i)
        EXPECT_EQ(riders[i]->transform()->position(), at[i]) << "nobody moved during the count";

    // GO: the playing screen is open and every rider rides; the word goes after a moment.
    auto* playing = dynamic_cast<State_Playing*>(GameManager::CurrentState());
    ASSERT_NE(playing, nullptr);
    for (Player* p : riders)
        EXPECT_EQ(p->State(), Player::StateMode::Riding);
    Frames(1);
    ASSERT_NE(playing->goLabel.Get(), nullptr);
    EXPECT_EQ(playing->goLabel->text, "GO!");
    EXPECT_TRUE(WhollyLaidOut(playing->goLabel.Get())) << "GO! does not fit its rectangle";
    EXPECT_GT(DrawnAlpha(playing->goLabel.Get()), 0.5f);
    Seconds(1.5f);
    EXPECT_FALSE(playing->goLabel->gameObject()->activeInHierarchy());
}

TEST_F(FlowTest, TheSteeringHintStaysUntilTheFirstDragThenFades) {
    State_Playing* playing = StartLevel();
    ASSERT_NE(playing, nullptr);
    Text* hint = playing->steeringHint.Get();
    ASSERT_NE(hint, nullptr);
    Seconds(3);
    // Kept as the reference for the later checks. Being above 0.3, it leaves room for the fade to
    // show as a lower value.
    const float shown = DrawnAlpha(hint);
    EXPECT_GT(shown, 0.3f) << "no drag yet";

    // A tap without moving is not a drag.
    Click(playing->controller.Get());
    Seconds(1);
    EXPECT_FLOAT_EQ(DrawnAlpha(hint), shown);

    ScreenBox pad = BoxOf(GetRectTransform(playing->controller->gameObject()));
    Vector2 finger = (pad.min + pad.max) * 0.5f;
    Input::InjectPointerDown(Input::kMousePointerId, finger);
    Frames(2);
    for (int i = 0; i < 10; ++i) {
        // Ten steps of 6 move the finger 60 to the right, one step a frame, so the pad receives a
        // gradual drag and not one jump.
        finger.x += 6;
        Input::InjectPointerMove(Input::kMousePointerId, finger);
        Frames(1);
    }
    Input::InjectPointerUp(Input::kMousePointerId, finger);
    Frames(2);
    // Only a lower alpha is asked for here, as the fade may still be running; a second later the
    // object itself must be inactive.
    EXPECT_LT(DrawnAlpha(hint), shown) << "fading";
    Seconds(1);
    EXPECT_FALSE(hint->gameObject()->activeInHierarchy());
    Seconds(2);
    EXPECT_FALSE(hint->gameObject()->activeInHierarchy()) << "it does not come back";
}

TEST_F(FlowTest, ScreensNeverShowTwoTitlesAtOnce) {
    // Lost: knocked out, then try again.
    FramesWithOneTitle(5, "main screen");
    Click(main_->startButton.Get());
    // 240 frames, about four seconds, have to carry the count through to the playing screen, which
    // the next line requires.
    FramesWithOneTitle(4 * 60, "countdown and start");
    ASSERT_NE(dynamic_cast<State_Playing*>(GameManager::CurrentState()), nullptr);
    ASSERT_NE(Playground::Player(), nullptr);
    Playground::Player()->TakeDamage(1000);
    FramesWithOneTitle(3 * 60, "lose screen");
    auto* lose = dynamic_cast<State_Lose*>(GameManager::CurrentState());
    ASSERT_NE(lose, nullptr);
    Click(lose->tryAgainButton.Get());
    FramesWithOneTitle(2 * 60, "back to the main screen after losing");
    // The main screen now open need not be the object from SetUp, so the pointer is taken afresh
    // before its button is clicked.
    main_ = dynamic_cast<State_Main*>(GameManager::CurrentState());
    ASSERT_NE(main_, nullptr);

    // Won: the target reached at once, then continue.
    Click(main_->startButton.Get());
    FramesWithOneTitle(4 * 60, "countdown and start again");
    ASSERT_NE(dynamic_cast<State_Playing*>(GameManager::CurrentState()), nullptr);
    // A target of 0 is met without a single kill, so the running level ends as won.
    PlayInfo::level.killCountToWin = 0;
    FramesWithOneTitle(3 * 60, "win screen");
    auto* win = dynamic_cast<State_Win*>(GameManager::CurrentState());
    ASSERT_NE(win, nullptr);
    Click(win->continueButton.Get());
    FramesWithOneTitle(5 * 60, "back to the main screen after winning");
    EXPECT_NE(dynamic_cast<State_Main*>(GameManager::CurrentState()), nullptr);
}

TEST_F(FlowTest, TheMainScreenLeavesTheRiderInView) {
    Player* rider = Playground::Player();
    ASSERT_NE(rider, nullptr);
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    Seconds(2);  // the camera has settled
    Canvas::ForceUpdateCanvases();
    ScreenBox riderBox;
    for (MeshRenderer* r : rider->GetComponentsInChildren<MeshRenderer>()) {
        const Bounds b = r->bounds();
        // The three bits of i choose min or max on x, y and z, which gives all eight corners. For
        // i = 5 (binary 101) that is max x, min y, max z.
        for (int i = 0; i < 8; ++i) {
            Vector3 corner(i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y,
                           i & 4 ? b.max().z : b.min().z);
            Vector3 s = camera->WorldToScreenPoint(corner);
            // A corner behind the camera has no meaningful place on the screen, so it is left out
            // of the box.
            if (s.z > 0) riderBox.Add({s.x, s.y});
        }
    }
    // An empty box overlaps nothing, so without this the checks below would pass with no rider in
    // view.
    ASSERT_FALSE(riderBox.Empty());
    EXPECT_GT(riderBox.max.y - riderBox.min.y, 20) << "the rider is big enough to be seen";
    // Nothing of the main screen that is drawn opaque enough to hide the rider lies over it.
    for (Graphic* g : main_->GetComponentsInChildren<Graphic>()) {
        if (DrawnAlpha(g) < 0.3f) continue;
        // An empty text draws nothing, though its rectangle may be large.
        if (auto* t = dynamic_cast<Text*>(g); t && t->text.empty()) continue;
        // The whole rectangle is compared, not the pixels drawn in it, so a panel with clear edges
        // is judged by its full size.
        const ScreenBox box = BoxOf(GetRectTransform(g->gameObject()));
        EXPECT_FALSE(box.Overlaps(riderBox))
            << g->gameObject()->name() << " covers the rider: (" << box.min.x << ", " << box.min.y << ") - ("
            << box.max.x << ", " << box.max.y << ") against (" << riderBox.min.x << ", " << riderBox.min.y
            << ") - (" << riderBox.max.x << ", " << riderBox.max.y << ")";
    }
}

TEST_F(FlowTest, AnAdButtonWithoutAnAdNetworkSaysSoBriefly) {
    // The message under test depends on there being no provider, so the test stops at once if one
    // is set.
    ASSERT_FALSE(Infrastructure::Ad::HasProvider());
    ASSERT_NE(StartLevel(), nullptr);
    Playground::Player()->TakeDamage(1000);
    Seconds(2.5f);
    auto* lose = dynamic_cast<State_Lose*>(GameManager::CurrentState());
    ASSERT_NE(lose, nullptr);
    Button* ad = lose->adButton.Get();
    Text* label = ad->GetComponentInChildren<Text>();
    ASSERT_NE(label, nullptr);
    // The offer is read from the screen and not written out here, so the shipped wording can
    // change without breaking the test.
    const std::string offer = label->text;

    Click(ad);
    EXPECT_EQ(label->text, "No ad available");
    EXPECT_NE(dynamic_cast<State_Lose*>(GameManager::CurrentState()), nullptr) << "the lose screen stays";
    Seconds(0.5f);
    EXPECT_EQ(label->text, "No ad available");
    // About 2.5 seconds after the click the offer must be back, while half a second after it the
    // message still had to stand.
    Seconds(2);
    EXPECT_EQ(label->text, offer);
    EXPECT_TRUE(ad->IsInteractable());
    // It says so again on the next click.
    Click(ad);
    EXPECT_EQ(label->text, "No ad available");
}
