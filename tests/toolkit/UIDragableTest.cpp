/*
 * Drives a draggable UI element with injected pointer events and checks the states it reports, the
 * position it computes and the static drag bookkeeping. The fixture builds a canvas, a board and a
 * card, then records what OnStateChanged delivers. Press, Move and Release take board points,
 * convert them to screen points and run frames, so a test reads as a sequence of gestures followed
 * by checks. UIDragable::current and UIDragable::cancelDrag are shared by all elements, which is
 * why toolkit state is reset on both sides of a test.
 */
#include "../engine/ui/UiFixture.h"

#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "toolkit/UIDragable.h"
#include "toolkit/testing/Reset.h"

namespace Tavrik {
namespace {

using engine::Vector2;
using State = UIDragable::State;

// A 50 × 50 card at the centre of a 400 × 400 board in the middle of a 1280 × 720 overlay
// canvas: a board point p is the screen point p + (640, 360).
class UIDragableTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pel::testing::ResetToolkitState();
        engine::Object::Create("EventSystem")->AddComponent<engine::EventSystem>();  // 10 px threshold
        engine::Object* canvas = engine::CreateUIObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        engine::Object* board = engine::CreateUIObject("Board", canvas->transform());
        engine::GetRectTransform(board)->SetSizeDelta({400, 400});
        engine::Object* card = engine::CreateUIObject("Card", board->transform());
        engine::GetRectTransform(card)->SetSizeDelta({50, 50});
        card->AddComponent<engine::Image>();
        drag = card->AddComponent<UIDragable>();
        // State and Position are sampled together inside the callback, so entry i of both vectors
        // describes the same notification. The lambda captures the fixture, whose vectors must
        // outlive any drag events.
        drag->OnStateChanged = [this](State s) {
            states.push_back(s);
            positions.push_back(drag->Position);
        };
    }
    void TearDown() override {
        UiTest::TearDown();
        pel::testing::ResetToolkitState();
    }
    // Injection alone does not deliver the event. The frames run afterwards let the event system
    // handle it, so the caller can check results straight after the call.
    static void Press(Vector2 p) {
        engine::Input::InjectPointerDown(0, Screen(p));
        Frames();
    }
    static void Move(Vector2 p) {
        engine::Input::InjectPointerMove(0, Screen(p));
        Frames();
    }
    static void Release(Vector2 p) {
        engine::Input::InjectPointerUp(0, Screen(p));
        Frames();
    }

    UIDragable* drag = nullptr;
    std::vector<State> states;
    std::vector<Vector2> positions;
};

TEST_F(UIDragableTest, SnapsToTheGridHalvesToEvenThenClampsToTheBox) {
    struct Case {
        bool snap;
        Vector2 step;
        bool bound;
        Vector2 in, out;
    } cases[] = {
        {true, {10, 10}, false, {25, 35}, {20, 40}},  // 2.5 → 2, 3.5 → 4
        {true, {10, 10}, false, {-25, 14.9f}, {-20, 10}},
        {true, {10, 10}, true, {14, 14}, {10, 10}},
        {true, {10, 10}, true, {16, 16}, {15, 15}},  // snapped to 20, then clamped off the grid
        {false, {10, 10}, true, {-3, 40}, {0, 15}},
        {true, {0, 5}, false, {3.3f, 7.4f}, {3.3f, 5}},  // a zero step leaves its axis free
        {false, {10, 10}, false, {3.3f, 7.4f}, {3.3f, 7.4f}},
    };
    for (const Case& c : cases) {
        drag->snap = {c.snap, c.step};
        drag->bound = {c.bound, {0, 0}, {15, 15}};
        // Constrain is called directly, without a press or frames, so the cases test the
        // arithmetic on its own.
        Vector2 got = drag->Constrain(c.in);
        EXPECT_FLOAT_EQ(got.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(got.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST_F(UIDragableTest, DragKeepsTheGripSnapsAndReportsEveryPhase) {
    drag->snap = {true, {10, 10}};
    Press({0, 0});
    Move({12, 0});  // past the threshold: the drag begins here, grip (-12, 0)
    EXPECT_EQ(states, (std::vector<State>{State::StartDrag, State::Dragging}));
    EXPECT_EQ(drag->offset, Vector2(-12, 0));
    // The grip is the element's position minus the pointer's when the drag begins, so the first
    // target is 12 - 12 = 0 and the element does not jump by the threshold distance.
    EXPECT_EQ(drag->Position, Vector2(0, 0));
    EXPECT_TRUE(drag->IsDragging());
    EXPECT_EQ(UIDragable::current.Get(), drag);

    Move({37, 35});  // target (25, 35)
    EXPECT_EQ(drag->Position, Vector2(20, 40));
    // Delta keeps the unsnapped (25, 35), whereas Position holds the snapped (20, 40).
    EXPECT_EQ(drag->Delta, Vector2(25, 35));
    auto* rect = engine::GetRectTransform(drag->gameObject());
    EXPECT_EQ(rect->anchoredPosition(), Vector2(0, 0)) << "the element itself is not moved";

    Release({37, 35});
    EXPECT_EQ(states,
              (std::vector<State>{State::StartDrag, State::Dragging, State::Dragging, State::EndDrag}));
    EXPECT_FALSE(drag->IsDragging());
    EXPECT_EQ(UIDragable::current.Get(), nullptr);
}

TEST_F(UIDragableTest, CancelEndsTheDragAtTheNextMoveWithoutAnotherEnd) {
    // Cancelling while nothing is dragged must leave the flag down, or it would still be waiting
    // when a later drag starts.
    UIDragable::CancelDrag();
    EXPECT_FALSE(UIDragable::cancelDrag) << "nothing to cancel";

    Press({0, 0});
    Move({12, 0});
    Move({20, 0});
    // Drops the states of the normal part of the drag, so the checks below see just what follows
    // the cancel.
    states.clear();
    UIDragable::CancelDrag();
    EXPECT_TRUE(UIDragable::cancelDrag);
    // CancelDrag raised the flag but reported nothing itself. This move consumes the flag, reports
    // EndDrag and lowers it again.
    Move({30, 0});
    EXPECT_EQ(states, std::vector<State>{State::EndDrag});
    EXPECT_FALSE(UIDragable::cancelDrag);
    EXPECT_FALSE(drag->IsDragging());
    Move({40, 0});
    Release({40, 0});
    EXPECT_EQ(states, std::vector<State>{State::EndDrag}) << "the cancelled drag hears nothing more";

    // The next press drags again.
    Press({0, 0});
    Move({0, 12});
    EXPECT_TRUE(drag->IsDragging());
}

TEST_F(UIDragableTest, FrozenElementReportsStartAndEndOnlyAndNeverBecomesCurrent) {
    // Set before the press, so the whole gesture runs frozen: the two moves produce no Dragging
    // and leave Position at zero.
    drag->IsFreezed = true;
    Press({0, 0});
    Move({12, 0});
    Move({40, 30});
    EXPECT_EQ(UIDragable::current.Get(), nullptr);
    EXPECT_EQ(drag->Position, Vector2(0, 0));
    Release({40, 30});
    EXPECT_EQ(states, (std::vector<State>{State::StartDrag, State::EndDrag}));
}

}  // namespace
}  // namespace Tavrik
