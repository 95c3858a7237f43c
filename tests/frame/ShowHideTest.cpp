// Show/hide transitions of UI elements, their shared settings and the screens' show-all and
// hide-all operations.
#include <functional>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/render/Animation.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "frame/UiShowHide.h"
#include "frame/UiShowHideConfig.h"

using namespace engine;
using namespace Tavrik;

namespace {
// Start runs in the screen's first frame, not while it is being opened, so its elements stay
// hidden until then.
struct ShowHideScreen : GameState {
    void Start() override { ShowAllElements(); }
};
}  // namespace

// The registered string is what the state asset written in the last test uses to name this type.
PEL_REGISTER_TYPE(ShowHideScreen, "Test.ShowHideScreen");

namespace {

// Fixture for single elements and whole screens. The shared settings are unloaded before and after
// a test, so a lookup reads the asset written here and nothing loaded from it reaches a later
// test.
class ShowHideTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        UiShowHideConfig::Unload();
        // Shared settings used below: 7 moves right and waits 0.3 s; 8 shrinks.
        WriteAsset("Configs/UiShowHideConfig", R"({"asset": "UiShowHideConfig", "configs": [
            {"name": "Right", "delay": 0.3, "curve": [[0, 0], [1, 1]], "direction": [1, 0, 0], "id": 7},
            {"name": "Shrink", "curve": [[0, 0], [1, 1]], "scale": [0.5, 0.5, 1], "alpha": 0.25, "id": 8},
            {"name": "Zero", "direction": [0, 5, 0], "id": 0},
            {"name": "Duplicate", "direction": [0, 9, 0], "id": 8}]})");
    }
    void TearDown() override {
        UiShowHideConfig::Unload();
        FrameTest::TearDown();
    }

    // An element at anchored position (10, 20) under `parent`, configured before it is created.
    UiShowHide* Element(const std::function<void(UiShowHide&)>& configure = {}, Transform* parent = nullptr,
                        std::string name = "Element") {
        Object* o = CreateUIObject(std::move(name), parent);
        // While the object is inactive, the element's creation step is held back. It takes the
        // rest pose and the hidden starting pose from the position and settings, so these must be
        // in place before the object is activated.
        o->SetActive(false);
        GetRectTransform(o)->SetAnchoredPosition({10, 20});
        o->AddComponent<CanvasGroup>();
        auto* e = o->AddComponent<UiShowHide>();
        if (configure) configure(*e);
        o->SetActive(true);  // created now, with its settings
        return e;
    }
    static Vector2 Pos(const UiShowHide* e) { return GetRectTransform(e->gameObject())->anchoredPosition(); }
    static float Alpha(const UiShowHide* e) { return e->canvasGroup->alpha; }
};

}  // namespace

// Frames last 1/60 s. A transition takes one frame to begin and 60 to run, which is why 62 frames
// are used in these tests as a complete show or hide.
TEST_F(ShowHideTest, DefaultsFadeInAtRestOverOneRealSecondAndFadeOut) {
    UiShowHide* e = Element();
    // Created: the hidden starting pose, not taking input.
    EXPECT_FLOAT_EQ(Alpha(e), 0);
    EXPECT_EQ(Pos(e), Vector2(10, 20));
    EXPECT_FALSE(e->Visible());
    EXPECT_FALSE(e->canvasGroup->interactable);

    e->Show();
    Frames(1);  // no delay: the show step begins in this frame
    EXPECT_TRUE(e->Visible());
    EXPECT_TRUE(e->canvasGroup->blocksRaycasts);
    Frames(30);  // half a second into the transition: the ease is half way
    EXPECT_NEAR(Alpha(e), 0.5f, 0.03f);
    EXPECT_EQ(Pos(e), Vector2(10, 20));
    // This makes 59 frames since Show, just short of the end; three more take it past.
    Frames(28);
    EXPECT_LT(Alpha(e), 1);
    Frames(3);
    EXPECT_FLOAT_EQ(Alpha(e), 1);
    EXPECT_FALSE(e->IsMoving());

    // Hide returns its delay plus half of the one-second transition, here 0 + 0.5. This is the
    // time a closing screen waits for, not the time until the element has fully faded.
    EXPECT_FLOAT_EQ(e->Hide(), 0.5f);
    EXPECT_FALSE(e->Visible());  // input stops at once
    EXPECT_FALSE(e->canvasGroup->blocksRaycasts);
    Frames(31);
    EXPECT_NEAR(Alpha(e), 0.5f, 0.03f);
    Frames(31);
    EXPECT_FLOAT_EQ(Alpha(e), 0);
    EXPECT_EQ(Pos(e), Vector2(10, 20));
    EXPECT_EQ(GetRectTransform(e->gameObject())->localScale(), Vector3(1, 1, 1));
}

// A show starts at the rest position minus 600 times its direction, and a hide ends at the rest
// position plus 600 times its own. From (10, 20), direction (0, 1) starts at y = 20 - 600 = -580
// and leaves to y = 20 + 600 = 620. In the last case x starts at 10 - 300 = -290, and the zero
// hide direction ends at rest.
TEST_F(ShowHideTest, ElementsSlideSixHundredUnitsPerUnitOfDirection) {
    struct Case {
        Vector3 showDirection, hideDirection;
        Vector2 hiddenStart, hiddenEnd;
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 1, 0}, {10, -580}, {10, 620}},  // in from below, out above
        {{1, 0, 0}, {-1, 0, 0}, {-590, 20}, {-590, 20}},
        {{0.5f, -1, 0}, {0, 0, 0}, {-290, 620}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "show " << c.showDirection.x << "," << c.showDirection.y);
        UiShowHide* e = Element([&](UiShowHide& u) {
            u.startConfig.direction = c.showDirection;
            u.startConfig.scale = {0.5f, 2, 1};
            u.hideConfig.direction = c.hideDirection;
        });
        EXPECT_EQ(Pos(e), c.hiddenStart);
        // The start scale belongs to the hidden pose too, so it is applied on creation and has
        // returned to 1 when the show ends.
        EXPECT_EQ(GetRectTransform(e->gameObject())->localScale(), Vector3(0.5f, 2, 1));
        e->Show();
        Frames(62);
        EXPECT_EQ(Pos(e), Vector2(10, 20));
        EXPECT_EQ(GetRectTransform(e->gameObject())->localScale(), Vector3(1, 1, 1));
        e->Hide();
        Frames(62);
        EXPECT_EQ(Pos(e), c.hiddenEnd);
        Destroy(e->gameObject());
    }
}

// The shared entry supplies direction, scale and alpha, while the two delays add up: 0.2 + 0.3 =
// 0.5 s. The checks at 29 and 31 frames lie on either side of that.
TEST_F(ShowHideTest, SharedSettingReplacesTheLookAndAddsItsDelay) {
    UiShowHide* e = Element([](UiShowHide& u) {
        u.startConfig.delay = 0.2f;
        u.startConfigId = 7;  // delay 0.3, direction (1, 0, 0)
        u.hideConfigId = 8;   // scale 0.5, alpha 0.25
    });
    EXPECT_EQ(Pos(e), Vector2(-590, 20));  // the shared direction, already when created
    // The sum is not written back into the element's own setting; if it were, a later show would
    // add the shared delay again.
    EXPECT_FLOAT_EQ(e->startConfig.delay, 0.2f);

    e->Show();
    Frames(29);  // 0.483 s
    EXPECT_TRUE(e->IsWaiting());
    EXPECT_FALSE(e->Visible());
    EXPECT_EQ(Pos(e), Vector2(-590, 20));
    Frames(2);  // 0.517 s
    EXPECT_FALSE(e->IsWaiting());
    EXPECT_TRUE(e->Visible());
    Frames(62);
    EXPECT_EQ(Pos(e), Vector2(10, 20));

    // The hide takes the look of the first entry with id 8 (no slide) and keeps its own delay 0.
    EXPECT_FLOAT_EQ(e->Hide(), 0.5f);
    Frames(62);
    // The second entry with id 8 has direction (0, 9, 0) and would have moved the element 5400
    // units up, so staying at rest shows that it was not used.
    EXPECT_EQ(Pos(e), Vector2(10, 20));
    EXPECT_EQ(GetRectTransform(e->gameObject())->localScale(), Vector3(0.5f, 0.5f, 1));
    EXPECT_FLOAT_EQ(Alpha(e), 0.25f);
}

TEST_F(ShowHideTest, GetStateByIdFindsPositiveIdsOnly) {
    UiShowHideConfig::State fallback;
    fallback.name = "fallback";
    // Ids of zero or below mean that no shared setting is chosen, and the caller's own fallback
    // pointer comes back unchanged. An unknown positive id does the same, and without a fallback
    // the result is null.
    EXPECT_EQ(UiShowHideConfig::GetStateById(0, &fallback), &fallback);  // though an entry has id 0
    EXPECT_EQ(UiShowHideConfig::GetStateById(-3, &fallback), &fallback);
    EXPECT_EQ(UiShowHideConfig::GetStateById(99, &fallback), &fallback);
    EXPECT_EQ(UiShowHideConfig::GetStateById(99), nullptr);
    const UiShowHideConfig::State* eight = UiShowHideConfig::GetStateById(8, &fallback);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->name, "Shrink");  // the first of two
}

// Entries with an id of zero or below count as having none. They get new numbers in list order
// from the largest id plus one, here 10, 11 and 12 after 9, and the return value is how many were
// changed. Ids already positive stay as they are, so references to them remain valid.
TEST_F(ShowHideTest, EntriesWithoutIdAreNumberedAfterTheLargest) {
    UiShowHideConfig config;
    config.configs.resize(5);
    int32_t ids[] = {4, 0, 9, -1, 0};
    for (size_t i = 0; i < 5; ++i)
        config.configs[i].id = ids[i];
    EXPECT_EQ(config.AssignIds(), 3);
    std::vector<int32_t> got;
    for (auto& s : config.configs)
        got.push_back(s.id);
    EXPECT_EQ(got, (std::vector<int32_t>{4, 10, 9, 11, 12}));

    // The loaded asset's id-less entry ("Zero") is numbered after the largest id, with a warning.
    Log::Capture cap;
    // The largest id in the asset is 8, so "Zero" becomes 9. The log capture is opened before this
    // first lookup because the lookup loads the asset, and the warning comes with the loading.
    const UiShowHideConfig::State* zero = UiShowHideConfig::GetStateById(9);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->name, "Zero");
    EXPECT_TRUE(cap.Contains("had no id"));
}

// A lies directly under the screen, B and C under its panel, and the last element outside both.
// Their hides return 0.5, 0.9 and 1.5 s for delays of 0, 0.4 and 1.
TEST_F(ShowHideTest, HideAllReturnsTheLongestHideOfTheElementsBelow) {
    Object* screen = CreateUIObject("Screen");
    Object* panel = CreateUIObject("Panel", screen->transform());
    UiShowHide* a = Element({}, screen->transform(), "A");
    UiShowHide* b = Element([](UiShowHide& u) { u.hideConfig.delay = 0.4f; }, panel->transform(), "B");
    UiShowHide* c = Element([](UiShowHide& u) { u.hideConfig.delay = 1; }, panel->transform(), "C");
    UiShowHide* outside = Element();
    ASSERT_EQ(UiShowHide::all().size(), 4u);

    // Show only files a request, so the elements below the screen are waiting at once, even with
    // no delay, and the one outside is untouched.
    UiShowHide::ShowAll(screen->transform());
    EXPECT_TRUE(a->IsWaiting() && b->IsWaiting() && c->IsWaiting());
    EXPECT_FALSE(outside->IsWaiting());
    Frames(62);

    EXPECT_FLOAT_EQ(UiShowHide::HideAll(panel->transform()), 1.5f);
    EXPECT_TRUE(a->Visible());  // above the panel
    EXPECT_FALSE(b->Visible());
    // B and C are hidden a second time here and C still counts with its full 1.5 s; an element
    // already on its way out is not skipped.
    EXPECT_FLOAT_EQ(UiShowHide::HideAll(screen->transform()), 1.5f);
    EXPECT_FALSE(a->Visible());
    // With no elements below, or no transform at all, there is nothing to wait for and the result
    // is 0.
    EXPECT_FLOAT_EQ(UiShowHide::HideAll(CreateUIObject("Empty")->transform()), 0);
    EXPECT_FLOAT_EQ(UiShowHide::HideAll(nullptr), 0);

    // Disabled elements leave the list and are not shown (c keeps its pending hide).
    c->gameObject()->SetActive(false);
    EXPECT_EQ(UiShowHide::all().size(), 3u);
    UiShowHide::ShowAll(screen->transform());
    EXPECT_FLOAT_EQ(a->delayTime, 0);
    // The 1 is the delay of C's earlier hide. Had ShowAll reached C, its show delay of 0 would
    // stand here.
    EXPECT_FLOAT_EQ(c->delayTime, 1);
}

TEST_F(ShowHideTest, HideDuringAShowStartsWhereTheElementIs) {
    UiShowHide* e = Element([](UiShowHide& u) {
        u.startConfig.direction = {0, 1, 0};
        u.hideConfig.direction = {1, 0, 0};
    });
    e->Show();
    // One frame to begin and 30 to run is half of the way from y = -580 to 20, about -280.
    Frames(31);  // half way up from (10, -580)
    Vector2 mid = Pos(e);
    EXPECT_NEAR(mid.y, -280, 20);

    e->Hide();
    Frames(1);  // the hide step takes the present pose
    Vector2 start = Pos(e);
    Frames(1);
    // Starting the hide from the rest pose would move the element some 300 units in one frame, far
    // above this limit.
    EXPECT_LT(glm::length(Pos(e) - start), 2.0f);  // no jump to the rest pose or the offset
    EXPECT_GT(Alpha(e), 0.4f);
    Frames(61);
    // The end is measured from the rest position, 10 + 600 = 610, and not from the point where the
    // show was broken off.
    EXPECT_EQ(Pos(e), Vector2(610, 20));
    EXPECT_FLOAT_EQ(Alpha(e), 0);
}

// Both the delay and the movement must use unscaled time, or elements would never appear while the
// game is paused. The 0.25 s delay takes 15 frames, so 16 + 61 covers the wait and the whole
// transition.
TEST_F(ShowHideTest, TransitionsRunInRealTimeWhileTheGameIsFrozen) {
    UiShowHide* e = Element([](UiShowHide& u) {
        u.startConfig.delay = 0.25f;
        u.startConfig.direction = {0, -1, 0};
    });
    Time::SetTimeScale(0);
    float gameTime = Time::time();
    e->Show();
    Frames(16 + 61);
    EXPECT_EQ(Pos(e), Vector2(10, 20));
    EXPECT_FLOAT_EQ(Alpha(e), 1);
    e->Hide();
    Frames(62);
    EXPECT_FLOAT_EQ(Alpha(e), 0);
    // Game time has not moved, which proves that the frozen clock did not drive the transitions.
    EXPECT_FLOAT_EQ(Time::time(), gameTime);
}

// The two directions differ: a request to show turns visible only when its step begins in a later
// frame, while a request to hide takes effect in the call itself.
TEST_F(ShowHideTest, VisibleRequestsShowAndHide) {
    UiShowHide* e = Element();
    e->SetVisible(true);
    EXPECT_TRUE(e->IsWaiting());
    Frames(1);
    EXPECT_TRUE(e->Visible());
    e->SetVisible(false);
    EXPECT_FALSE(e->Visible());
    Frames(62);
    EXPECT_FLOAT_EQ(Alpha(e), 0);
    // A show that replaces a pending hide wins.
    e->Hide();
    e->Show();
    Frames(62);
    EXPECT_FLOAT_EQ(Alpha(e), 1);
}

TEST_F(ShowHideTest, TheElementsAnimationPausesFromAHideUntilAShowEnds) {
    // The animation is added before the object is activated, so the element finds it when created
    // and can switch it off and on.
    Object* o = CreateUIObject("Animated");
    o->SetActive(false);
    o->AddComponent<CanvasGroup>();
    auto* anim = o->AddComponent<Animation>();
    auto* e = o->AddComponent<UiShowHide>();
    o->SetActive(true);
    ASSERT_EQ(e->animator.Get(), anim);

    e->Hide();
    EXPECT_FALSE(anim->enabled());
    e->Show();
    Frames(30);
    EXPECT_FALSE(anim->enabled());  // still moving in
    Frames(32);
    EXPECT_TRUE(anim->enabled());
}

TEST_F(ShowHideTest, AnElementWithoutGroupGetsOne) {
    // This object is active from the start, so the element is created inside AddComponent and its
    // group must exist as soon as the call returns.
    Object* o = CreateUIObject("Bare");
    auto* e = o->AddComponent<UiShowHide>();
    ASSERT_NE(e->canvasGroup.Get(), nullptr);
    EXPECT_EQ(e->canvasGroup.Get(), o->GetComponent<CanvasGroup>());
    EXPECT_FLOAT_EQ(Alpha(e), 0);
}

// "This" shows just the element that carries the setting, "Hierarchy" also those below it. The
// bare number 2 is accepted as well and acts like "Hierarchy".
TEST_F(ShowHideTest, AutoShowOnTheFirstFrame) {
    struct Case {
        const char* autoShow;
        bool rootShows, childShows;
    };
    const Case cases[] = {
        {"Off", false, false}, {"This", true, false}, {"Hierarchy", true, true}, {"2", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoShow);
        // Names go into the JSON in quotes and the number without them, so both forms of the
        // setting are read.
        std::string value = std::string(c.autoShow) == "2" ? "2" : "\"" + std::string(c.autoShow) + "\"";
        Json tree = Json::parse(R"({"name": "Root", "transform": {"type": "RectTransform"},
            "components": [{"component": "CanvasGroup"}, {"component": "UiShowHide", "autoShow": )" +
                                value + R"(}],
            "children": [{"name": "Child", "transform": {"type": "RectTransform"},
                          "components": [{"component": "CanvasGroup"}, {"component": "UiShowHide"}]}]})");
        Object* tmpl = Resources::BuildTemplate(tree, "test");
        ASSERT_NE(tmpl, nullptr);
        Object* root = Instantiate(tmpl);
        Frames(2);
        EXPECT_EQ(root->GetComponent<UiShowHide>()->Visible(), c.rootShows);
        EXPECT_EQ(root->transform()->Find("Child")->gameObject()->GetComponent<UiShowHide>()->Visible(),
                  c.childShows);
        Destroy(root);
        // The template is an object of its own, apart from the instance, so each needs its own
        // Destroy.
        Destroy(tmpl);
    }
    Log::Capture cap;
    Json bad = Json::parse(R"({"name": "Bad", "transform": {"type": "RectTransform"},
        "components": [{"component": "UiShowHide", "autoShow": "Everything"}]})");
    // An unknown mode makes the whole template fail instead of falling back to a default, and the
    // log names the bad value.
    EXPECT_EQ(Resources::BuildTemplate(bad, "bad"), nullptr);
    EXPECT_TRUE(cap.Contains("Everything"));
}

// The panel's hide takes 0.4 + 0.5 = 0.9 s and the title's 0.5 s, so the screen lives for 0.9 s.
// That is half way through the panel's fade, not its end.
TEST_F(ShowHideTest, AClosingScreenLivesUntilItsLongestHideIsHalfWay) {
    UiShowHide::InstallScreenHooks();
    WriteState("ShowHideScreen", "Test.ShowHideScreen", "", R"("children": [
        {"name": "Panel", "transform": {"type": "RectTransform"},
         "components": [{"component": "CanvasGroup"}, {"component": "UiShowHide", "hideConfig": {"delay": 0.4}}]},
        {"name": "Title", "transform": {"type": "RectTransform"},
         "components": [{"component": "CanvasGroup"}, {"component": "UiShowHide"}]}])");
    Ref<ShowHideScreen> screen = GameManager::OpenPopup<ShowHideScreen>();
    ASSERT_TRUE(screen);
    Frames(1);  // Start shows every element
    for (auto& e : UiShowHide::all())
        EXPECT_TRUE(e->Visible()) << e->name();
    Frames(61);

    // Closing hides the elements at once, but the screen object must stay alive for them to play
    // their transitions.
    EXPECT_TRUE(GameManager::ClosePopup(screen.Get()));
    for (auto& e : UiShowHide::all())
        EXPECT_FALSE(e->Visible()) << e->name();
    Frames(50);  // 0.83 s of the 0.9 s
    EXPECT_TRUE(screen);
    Frames(10);
    EXPECT_FALSE(screen);
    // Destroyed elements have left the shared list, so later show-all and hide-all calls cannot
    // reach them.
    EXPECT_TRUE(UiShowHide::all().empty());
}
