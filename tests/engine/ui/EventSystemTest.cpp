/*
 * Checks pointer events from injected input to handler calls: images are placed on a canvas, a
 * pointer presses, moves or lifts, and the events heard are compared with an exact list. The
 * logging components append "event:object" strings to one shared log, so a comparison covers both
 * the events and their order across objects. Injected input waits until Frames() runs, so the log
 * has to be read after that call, whereas HitsAt asks the event system directly and needs no
 * frame.
 */
#include "UiFixture.h"

#include "engine/core/Log.h"

using namespace engine;

namespace {
std::vector<std::string> gLog;

struct Clicks : Component, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
    void OnPointerDown(PointerEventData&) override { gLog.push_back("down:" + name()); }
    void OnPointerUp(PointerEventData&) override { gLog.push_back("up:" + name()); }
    void OnPointerClick(PointerEventData&) override { gLog.push_back("click:" + name()); }
};
struct Drags : Component, IBeginDragHandler, IDragHandler, IEndDragHandler {
    void OnBeginDrag(PointerEventData&) override { gLog.push_back("begin:" + name()); }
    void OnDrag(PointerEventData& e) override {
        gLog.push_back("drag:" + name());
        lastDelta = e.delta;
    }
    void OnEndDrag(PointerEventData&) override { gLog.push_back("end:" + name()); }
    Vector2 lastDelta{0, 0};
};
struct Hover : Component, IPointerEnterHandler, IPointerExitHandler {
    void OnPointerEnter(PointerEventData&) override { gLog.push_back("enter:" + name()); }
    void OnPointerExit(PointerEventData&) override { gLog.push_back("exit:" + name()); }
};
struct Throws : Component, IPointerDownHandler {
    void OnPointerDown(PointerEventData&) override { throw std::runtime_error("handler failed"); }
};
// The down handler leaves no log entry and the click handler does, so an empty log shows that no
// click arrived after the object asked for its destruction.
struct DestroysOnDown : Component, IPointerDownHandler, IPointerClickHandler {
    void OnPointerDown(PointerEventData&) override { Destroy(gameObject()); }
    void OnPointerClick(PointerEventData&) override { gLog.push_back("click:" + name()); }
};

using Log_ = std::vector<std::string>;
}  // namespace

class Pointers : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The log outlives a test, so entries of the one before would break the exact comparisons.
        gLog.clear();
        MakeEventSystem();
        canvas = MakeCanvas();
    }
    // Points use the canvas-centred coordinates in which the images are placed. Without an id the
    // pointer is the mouse; touches pass their own.
    void Press(Vector2 p, int id = Input::kMousePointerId) { Input::InjectPointerDown(id, Screen(p)); }
    void Move(Vector2 p, int id = Input::kMousePointerId) { Input::InjectPointerMove(id, Screen(p)); }
    void Release(Vector2 p, int id = Input::kMousePointerId) { Input::InjectPointerUp(id, Screen(p)); }
    std::vector<std::string> HitsAt(Vector2 p) {
        std::vector<RaycastResult> results;
        EventSystem::current()->RaycastAllAt(Screen(p), results);
        std::vector<std::string> names;
        names.reserve(results.size());
        for (auto& r : results)
            names.push_back(r.gameObject->name());
        return names;
    }
    Canvas* canvas = nullptr;
};

TEST_F(Pointers, RaycastListsGraphicsTopmostFirstAndRespectsTargetsGroupsAndMasks) {
    MakeImage("Back", canvas->transform(), {0, 0}, {300, 300});
    auto* front = MakeImage("Front", canvas->transform(), {50, 0}, {100, 100});
    MakeImage("Child", front->transform(), {0, 0}, {20, 20});
    Canvas* above = MakeCanvas("Above", 3);
    MakeImage("Popup", above->transform(), {-100, 0}, {100, 100});

    // The extra parentheses keep the commas in the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(HitsAt({50, 0}), (Log_{"Child", "Front", "Back"}));  // later siblings and children above
    EXPECT_EQ(HitsAt({-100, 0}), (Log_{"Popup", "Back"}));         // higher sorting order first
    EXPECT_EQ(HitsAt({400, 0}), Log_{});

    front->raycastTarget = false;
    EXPECT_EQ(HitsAt({50, 0}), (Log_{"Child", "Back"}));
    front->raycastTarget = true;

    // The group sits on Front and so covers Child as well: both drop out and only Back is left.
    auto* group = front->gameObject()->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;  // the whole group lets pointers through
    EXPECT_EQ(HitsAt({50, 0}), Log_{"Back"});
    group->blocksRaycasts = true;
    group->interactable = false;  // not interactable still blocks
    EXPECT_EQ(HitsAt({50, 0}).front(), "Child");

    // A mask clips hits of its children to its rectangle.
    auto* overhang = MakeImage("Overhang", front->transform(), {60, 0}, {40, 40});
    // Overhang is centred at 50 + 60 = 110 and spans 90 to 130, while Front spans 0 to 100. So 120
    // hits Overhang only until the mask on Front cuts it off there, and 95 lies inside both
    // rectangles and still hits.
    EXPECT_EQ(HitsAt({120, 0}).front(), "Overhang");
    front->gameObject()->AddComponent<RectMask2D>();
    EXPECT_EQ(HitsAt({120, 0}), Log_{"Back"});
    EXPECT_EQ(HitsAt({95, 0}).front(), "Overhang");

    overhang->gameObject()->SetActive(false);
    above->gameObject()->SetActive(false);
    EXPECT_EQ(HitsAt({-100, 0}), Log_{"Back"});
}

TEST_F(Pointers, PressAndReleaseInPlaceClicksTheHandlerAboveTheHitGraphic) {
    auto* button = MakeImage("Button", canvas->transform(), {0, 0}, {100, 50});
    button->gameObject()->AddComponent<Clicks>();
    MakeImage("Label", button->transform(), {0, 0}, {80, 30});  // no handlers: the button hears

    Press({0, 0});
    Frames();
    EXPECT_EQ(gLog, Log_{"down:Button"});
    Move({4, 3});  // below the drag threshold
    Frames();
    Release({4, 3});
    Frames();
    EXPECT_EQ(gLog, (Log_{"down:Button", "up:Button", "click:Button"}));

    // Press and release inside one frame give the whole sequence in that frame.
    gLog.clear();
    Press({10, 0});
    Release({10, 0});
    Frames();
    EXPECT_EQ(gLog, (Log_{"down:Button", "up:Button", "click:Button"}));

    // Released elsewhere: up, no click.
    gLog.clear();
    // The button spans -50 to 50, so the release at 300 misses it; the up still goes to the object
    // that was pressed.
    Press({0, 0});
    Release({300, 0});
    Frames();
    EXPECT_EQ(gLog, (Log_{"down:Button", "up:Button"}));
}

TEST_F(Pointers, DragPastTheThresholdGoesToTheDragHandlerAndCancelsTheClickBelowIt) {
    auto* list = MakeImage("List", canvas->transform(), {0, 0}, {400, 400});
    auto* drags = list->gameObject()->AddComponent<Drags>();
    auto* item = MakeImage("Item", list->transform(), {0, 0}, {100, 50});
    item->gameObject()->AddComponent<Clicks>();

    // Item has no drag handler, so the press belongs to Item while a drag goes up to its parent
    // List.
    Press({0, 0});
    Frames();
    Move({5, 0});  // within 10 px: nothing yet
    Frames();
    EXPECT_EQ(gLog, Log_{"down:Item"});
    Move({30, 0});
    Frames();
    // Once the drag starts, Item gets its up at once although the pointer is still down; that ends
    // its press and no click follows.
    EXPECT_EQ(gLog, (Log_{"down:Item", "begin:List", "up:Item", "drag:List"}));
    // Measured from the previous pointer position, not from the press: 30 - 5 = 25. Later drags
    // overwrite it, so it is read here.
    EXPECT_EQ(drags->lastDelta, Vector2(25, 0));
    // Both calls fall in one frame and each moves the pointer, so each adds a drag: one to (60,
    // 10), one back to (0, 0) before the end.
    Move({60, 10});
    Release({0, 0});  // back over the item: still no click, the drag took it
    Frames();
    EXPECT_EQ(gLog, (Log_{"down:Item", "begin:List", "up:Item", "drag:List", "drag:List", "drag:List",
                          "end:List"}));
}

TEST_F(Pointers, EnterAndExitFollowThePointerAcrossObjects) {
    auto* panel = MakeImage("Panel", canvas->transform(), {0, 0}, {400, 200});
    panel->gameObject()->AddComponent<Hover>();
    auto* a = MakeImage("A", panel->transform(), {-100, 0}, {100, 100});
    a->gameObject()->AddComponent<Hover>();
    auto* b = MakeImage("B", panel->transform(), {100, 0}, {100, 100});
    b->gameObject()->AddComponent<Hover>();

    // Entering goes from the innermost object outwards: A first, then the Panel that holds it.
    Input::InjectMouseMove(Screen({-100, 0}));
    Frames();
    EXPECT_EQ(gLog, (Log_{"enter:A", "enter:Panel"}));
    gLog.clear();
    Input::InjectMouseMove(Screen({100, 0}));  // the panel stays entered
    Frames();
    EXPECT_EQ(gLog, (Log_{"exit:A", "enter:B"}));
    EXPECT_TRUE(EventSystem::current()->IsPointerOverGameObject());
    gLog.clear();
    // 600 is beyond the panel's right edge at 200, so the pointer leaves both objects, the inner
    // one first.
    Input::InjectMouseMove(Screen({600, 0}));
    Frames();
    EXPECT_EQ(gLog, (Log_{"exit:B", "exit:Panel"}));
    EXPECT_FALSE(EventSystem::current()->IsPointerOverGameObject());
}

TEST_F(Pointers, TouchesAreIndependentPointersAndLeaveWhenLifted) {
    auto* left = MakeImage("Left", canvas->transform(), {-200, 0}, {100, 100});
    left->gameObject()->AddComponent<Clicks>();
    auto* right = MakeImage("Right", canvas->transform(), {200, 0}, {100, 100});
    right->gameObject()->AddComponent<Clicks>();
    right->gameObject()->AddComponent<Hover>();

    Press({-200, 0}, 0);
    Press({200, 0}, 1);
    Frames();
    // Right is lifted first while Left stays down, and Left still gets its click later: each touch
    // keeps its own press.
    Release({200, 0}, 1);
    Frames();
    Release({-200, 0}, 0);
    Frames();
    EXPECT_EQ(gLog, (Log_{"down:Left", "enter:Right", "down:Right", "up:Right", "click:Right", "exit:Right",
                          "up:Left", "click:Left"}));
    EXPECT_EQ(EventSystem::current()->GetPointerData(0), nullptr);

    // A cancelled touch releases without a click.
    gLog.clear();
    Press({-200, 0}, 2);
    Input::InjectPointerCancel(2);
    Frames();
    EXPECT_EQ(gLog, (Log_{"down:Left", "up:Left"}));
}

TEST_F(Pointers, FailingAndSelfDestroyingHandlersDoNotStopTheSystem) {
    auto* bad = MakeImage("Bad", canvas->transform(), {-200, 0}, {100, 100});
    // Throws and Clicks share one object, so the log shows that the other handler still hears the
    // press when one fails, and that up and click follow.
    bad->gameObject()->AddComponent<Throws>();
    bad->gameObject()->AddComponent<Clicks>();
    auto* gone = MakeImage("Gone", canvas->transform(), {200, 0}, {100, 100});
    gone->gameObject()->AddComponent<DestroysOnDown>();
    {
        Log::Capture cap;
        Press({-200, 0});
        Release({-200, 0});
        Frames();
        EXPECT_TRUE(cap.Contains("handler failed"));
    }
    EXPECT_EQ(gLog, (Log_{"down:Bad", "up:Bad", "click:Bad"}));
    gLog.clear();
    Press({200, 0});
    // Down and up arrive in the same frame, so the click would come due right after the handler
    // destroyed its object.
    Release({200, 0});
    Frames(2);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(HitsAt({200, 0}), Log_{});
}

TEST_F(Pointers, NoEventSystemNoEvents) {
    auto* button = MakeImage("Button", canvas->transform(), {0, 0}, {100, 50});
    button->gameObject()->AddComponent<Clicks>();
    // The scene and input are those of a normal click; only the event system is off.
    EventSystem::current()->SetEnabled(false);
    Press({0, 0});
    Release({0, 0});
    Frames();
    EXPECT_TRUE(gLog.empty());
}
