/*
 * Drives the manager's stacks of states and popups with small screen classes whose templates are
 * written to disk for each test. Opening a screen loads the template named after its class, and
 * going back builds the earlier state again from its template, so the history holds types and not
 * objects. The fixture records the names passed to the open and back events, which the tests
 * compare with the stacks and with references that turn false once a screen is destroyed. Popups
 * are kept apart from states and outlive a change of state.
 */
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "frame/GameCanvas.h"

using namespace engine;
using namespace Tavrik;

namespace {
// The classes are empty because only their type matters: the history stores it, and the template
// is found by the class name.
struct State_A : GameState {};
struct State_B : GameState {};
struct State_C : GameState {};
struct Popup_X : GameState {};
struct Popup_Y : GameState {};
struct Popup_Stubborn : GameState {
    void Back() override {}  // swallows the back key
};
// Registered like the others, but SetUp writes no template for these two, so opening them must
// fail.
struct State_Missing : GameState {};
struct Popup_Missing : GameState {};
}  // namespace

// The registered name is what a template gives as its "component", so it has to match the "Test."
// names written in SetUp.
PEL_REGISTER_TYPE(State_A, "Test.State_A");
PEL_REGISTER_TYPE(State_B, "Test.State_B");
PEL_REGISTER_TYPE(State_C, "Test.State_C");
PEL_REGISTER_TYPE(Popup_X, "Test.Popup_X");
PEL_REGISTER_TYPE(Popup_Y, "Test.Popup_Y");
PEL_REGISTER_TYPE(Popup_Stubborn, "Test.Popup_Stubborn");
PEL_REGISTER_TYPE(State_Missing, "Test.State_Missing");
PEL_REGISTER_TYPE(Popup_Missing, "Test.Popup_Missing");

namespace {
class GameManagerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Runs after the base SetUp, which creates the temporary folder these templates go into.
        for (const char* n : {"State_A", "State_B", "State_C", "Popup_X", "Popup_Y", "Popup_Stubborn"})
            WriteState(n, std::string("Test.") + n);
        // The name is copied when the event is raised, since the screen may be destroyed before
        // the test compares.
        GameManager::OnOpenState().Add([this](GameState* s) { opened.push_back(s ? s->name() : "null"); });
        GameManager::OnBackButton().Add([this](GameState* s) { backs.push_back(s ? s->name() : "null"); });
    }
    // Gives the braced list a type; bare braces would be split at their commas by the EXPECT_EQ
    // macro. The newest type comes first.
    static std::vector<const TypeInfo*> History(std::initializer_list<const TypeInfo*> l) { return l; }
    std::vector<std::string> opened, backs;
};
}  // namespace

TEST_F(GameManagerTest, HistoryGrowsByClassAndBackRebuildsTheEarlierStateFromItsTemplate) {
    EXPECT_TRUE(GameManager::IsEmpty());
    Ref<State_A> firstA = GameManager::OpenState<State_A>();
    ASSERT_TRUE(firstA);
    EXPECT_EQ(firstA->name(), "State_A");
    GameManager::OpenState<State_B>();
    Ref<State_C> c = GameManager::OpenState<State_C>();
    EXPECT_FALSE(firstA);  // closed (no hide transitions: destroyed at once)
    EXPECT_EQ(GameManager::typeStack(),
              History({&TypeOf<State_C>(), &TypeOf<State_B>(), &TypeOf<State_A>()}));
    EXPECT_EQ(GameManager::CurrentState(), c.Get());

    c->Back();
    GameManager::CurrentState()->Back();
    Ref<GameState> a = GameManager::CurrentState();
    ASSERT_NE(dynamic_cast<State_A*>(a.Get()), nullptr);
    EXPECT_EQ(GameManager::typeStack(), History({&TypeOf<State_A>()}));
    // At the bottom: nothing changes, but the event is still raised with A.
    a->Back();
    EXPECT_EQ(GameManager::CurrentState(), a.Get());
    // Going back raises the open event as well, since the earlier state is built anew: A, B, C on
    // the way up, then B and A.
    EXPECT_EQ(opened, (std::vector<std::string>{"State_A", "State_B", "State_C", "State_B", "State_A"}));
    // The back event names the screen on top afterwards, not the one that was left. The last
    // State_A comes from the call at the bottom.
    EXPECT_EQ(backs, (std::vector<std::string>{"State_B", "State_A", "State_A"}));
    EXPECT_FALSE(GameManager::IsEmpty());
}

TEST_F(GameManagerTest, ReopeningTheTopClassReplacesItAndResetStackClearsTheHistory) {
    Ref<State_A> first = GameManager::OpenState<State_A>();
    Ref<State_A> second = GameManager::OpenState<State_A>();
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(GameManager::typeStack(), History({&TypeOf<State_A>()}));

    GameManager::OpenState<State_B>();
    // Passing true forgets A and B, so Back finds nothing beneath C and leaves it in place.
    Ref<State_C> c = GameManager::OpenState<State_C>(true);
    EXPECT_EQ(GameManager::typeStack(), History({&TypeOf<State_C>()}));
    c->Back();
    EXPECT_EQ(GameManager::CurrentState(), c.Get());
    // One screen left in the whole scene shows that the replaced ones were destroyed, not just
    // dropped from the history.
    EXPECT_EQ(Scene::Current().FindObjectsOfType<GameState>().size(), 1u);
}

TEST_F(GameManagerTest, PopupsStayAboveStateChangesAndCloseTopFirst) {
    GameManager::OpenState<State_A>();
    Ref<Popup_X> x = GameManager::OpenPopup<Popup_X>();
    GameManager::OpenState<State_B>();
    EXPECT_TRUE(x);
    EXPECT_EQ(GameManager::CurrentPopup(), x.Get());
    Ref<Popup_Y> y = GameManager::OpenPopup<Popup_Y>();
    EXPECT_EQ(GameManager::CurrentPopup(), y.Get());
    // Two states and two popups are open, and only the states count here.
    EXPECT_EQ(GameManager::stateStack().size(), 2u);

    // Back on a popup closes it and reports the next screen on top.
    y->Back();
    EXPECT_FALSE(y);
    x->Back();
    EXPECT_FALSE(x);
    EXPECT_EQ(backs, (std::vector<std::string>{"Popup_X", "State_B"}));
    EXPECT_EQ(GameManager::CurrentState()->name(), "State_B");  // the state did not go back
}

TEST_F(GameManagerTest, ClosePopupCounts) {
    struct Case {
        int open;
        bool closeAll;
        int remaining;
    };
    for (Case c :
         {Case{2, false, 1}, Case{2, true, 0}, Case{0, false, 0}, Case{0, true, 0}, Case{3, false, 2}}) {
        // Removes what the previous case left open, such as the one popup remaining from the
        // first, so that each case starts from zero.
        GameManager::ClosePopup(true);
        for (int i = 0; i < c.open; ++i)
            GameManager::OpenPopup<Popup_X>();
        // The result is the number still open: 3 open and one closed gives 2, and closing with
        // none open gives 0, not -1.
        EXPECT_EQ(GameManager::ClosePopup(c.closeAll), c.remaining)
            << c.open << " open, closeAll " << c.closeAll;
    }
    GameManager::ClosePopup(true);
    Ref<Popup_X> x = GameManager::OpenPopup<Popup_X>();
    Ref<State_A> a = GameManager::OpenState<State_A>();
    EXPECT_FALSE(GameManager::ClosePopup(a.Get()));  // a state is not a popup
    // The cast selects the overload that takes a screen, not the one that takes a flag.
    EXPECT_FALSE(GameManager::ClosePopup(static_cast<GameState*>(nullptr)));
    EXPECT_TRUE(GameManager::ClosePopup(x.Get()));
    EXPECT_FALSE(x);
    EXPECT_TRUE(a);
}

TEST_F(GameManagerTest, MissingTemplatesAreLoggedAndChangeNothing) {
    Ref<State_A> a = GameManager::OpenState<State_A>();
    // Starts capturing before the failing calls, as the checks below look for their messages.
    Log::Capture cap;
    EXPECT_EQ(GameManager::OpenState<State_Missing>(), nullptr);
    EXPECT_TRUE(cap.Contains("GameManager could not find State_Missing"));
    EXPECT_EQ(GameManager::OpenPopup<Popup_Missing>(), nullptr);
    EXPECT_TRUE(cap.Contains("game could not find Popup_Missing"));
    EXPECT_EQ(GameManager::OpenPopup<Popup_X>(static_cast<const Popup_X*>(nullptr)), nullptr);
    EXPECT_EQ(GameManager::CurrentState(), a.Get());
    EXPECT_EQ(GameManager::typeStack(), History({&TypeOf<State_A>()}));
    EXPECT_EQ(GameManager::CurrentPopup(), nullptr);
    // Failed openings raise no event, so only the first State_A is listed.
    EXPECT_EQ(opened, (std::vector<std::string>{"State_A"}));
}

TEST_F(GameManagerTest, AClosingScreenStaysVisibleForItsPreCloseDelayThenIsDestroyed) {
    std::vector<std::string> hidden;
    // The returned 0.5 is the time in seconds that the closing screen is kept before it is
    // destroyed.
    GameState::SetHideAll([&](Transform* root) {
        hidden.push_back(root->gameObject()->name());
        return 0.5f;
    });
    Ref<State_A> a = GameManager::OpenState<State_A>();
    GameManager::OpenState<State_B>();
    EXPECT_EQ(hidden, (std::vector<std::string>{"State_A"}));
    ASSERT_TRUE(a);
    EXPECT_NE(GameManager::CurrentState(), a.Get());
    a->Back();  // neither current nor a popup: ignored, no event
    EXPECT_TRUE(backs.empty());
    EXPECT_EQ(GameManager::CurrentState()->name(), "State_B");
    Frames(27);  // 0.45 s
    EXPECT_TRUE(a);
    // 33 frames in all, or 0.55 s, which is past the delay of 0.5 s; the check before it stood at
    // 0.45 s. The margin on both sides keeps rounding from deciding the result.
    Frames(6);
    EXPECT_FALSE(a);
}

TEST_F(GameManagerTest, ScreensAreAttachedUnderTheGameCanvasKeepingTheirLayout) {
    Object* canvasObject = CreateUIObject("Canvas");
    canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<GameCanvas>();
    ASSERT_EQ(GameManager::Canvas(), canvasObject->GetComponent<Canvas>());

    State_A* a = GameManager::OpenState<State_A>();
    EXPECT_EQ(a->transform()->parent(), canvasObject->transform());
    // (10, 20) is the position WriteState puts in each template, so it must survive the change of
    // parent.
    EXPECT_EQ(GetRectTransform(a->gameObject())->anchoredPosition(), Vector2(10, 20));

    // A screen with a camera canvas of its own stays where it is and gets the main camera.
    Object* cam = Object::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    WriteState("Popup_Y", "Test.Popup_Y", "", R"("children": [])");
    // Replaces the template from SetUp with one that carries its own canvas in camera mode and
    // names no camera.
    WriteAsset("States/Popup_X", R"({"template": {"name": "Popup_X", "transform": {"type": "RectTransform"},
        "components": [{"component": "Canvas", "renderMode": "ScreenSpaceCamera"}, {"component": "Test.Popup_X"}]}})");
    Popup_X* x = GameManager::OpenPopup<Popup_X>();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->transform()->parent(), nullptr);
    EXPECT_EQ(x->GetComponent<Canvas>()->worldCamera.Get(), cam->GetComponent<Camera>());
}

TEST_F(GameManagerTest, APlainTransformScreenIsLeftWhereItIs) {
    Object* canvasObject = CreateUIObject("Canvas");
    canvasObject->AddComponent<Canvas>();
    GameManager::SetCanvas(canvasObject->GetComponent<Canvas>());
    // The template has no "transform" entry, so the screen gets no RectTransform and stays at the
    // root although a canvas is set.
    WriteAsset("States/State_C",
               R"({"template": {"name": "State_C", "components": [{"component": "Test.State_C"}]}})");
    State_C* c = GameManager::OpenState<State_C>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->transform()->parent(), nullptr);
}
