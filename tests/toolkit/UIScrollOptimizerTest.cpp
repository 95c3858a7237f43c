/*
 * Checks which items of a long list UIScrollOptimizer keeps switched on as the content moves
 * behind its viewport. The tests build a list of 100-unit items, move it by a pointer drag or by
 * setting its position, let a timed pass run or trigger one, and compare the indices of the active
 * items with an expected range. An item that merely touches the edge of the visible window counts
 * as hidden, so the ranges follow from the scroll offset and the window's length.
 */
#include "../engine/ui/UiFixture.h"

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/ScrollRect.h"
#include "toolkit/UIScrollOptimizer.h"

namespace Tavrik {
namespace {

using engine::RectTransform;
using engine::Vector2;
using Direction = UIScrollOptimizer::ScrollDirection;

constexpr int kRows = 20;
constexpr int kPassFrames = 15;  // 0.25 s at 60 frames per second

class UIScrollOptimizerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine::Time::SetTimeScale(1);
        engine::Object::Create("EventSystem")->AddComponent<engine::EventSystem>();
        canvas = engine::CreateUIObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
    }
    static RectTransform* Rect(const char* name, engine::Transform* parent, Vector2 anchorMin,
                               Vector2 anchorMax, Vector2 pivot, Vector2 size, Vector2 position = {0, 0}) {
        RectTransform* r = engine::GetRectTransform(engine::CreateUIObject(name, parent));
        r->SetAnchors(anchorMin, anchorMax);
        r->SetPivot(pivot);
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(position);
        return r;
    }

    // A 300 × 400 viewport (centred on the screen) showing a column of 20 rows 100 high, each
    // with two cells; rows hang from the content's top edge.
    UIScrollOptimizer* VerticalList() {
        viewport =
            Rect("Viewport", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 400});
        viewport->gameObject()->AddComponent<engine::Image>();
        content = Rect("Content", viewport, {0, 1}, {1, 1}, {0.5f, 1}, {0, 100.0f * kRows});
        for (int i = 0; i < kRows; ++i) {
            RectTransform* row =
                Rect("Row", content, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {300, 100}, {0, -100.0f * float(i)});
            Rect("Icon", row, {0, 0}, {0, 1}, {0, 0.5f}, {100, 0});
            Rect("Label", row, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-100, 0});
        }
        // The optimizer is added last, when the rows and their cells already exist under the
        // content.
        return content->gameObject()->AddComponent<UIScrollOptimizer>();
    }
    // The rows whose cells are on (the rows themselves must all stay on).
    std::vector<int> ShownRows() const {
        std::vector<int> shown;
        for (int i = 0; i < content->childCount(); ++i) {
            engine::Transform* row = content->GetChild(i);
            EXPECT_TRUE(row->gameObject()->activeSelf()) << "row " << i << " keeps its place";
            // The first cell stands for the row; the check after it catches a pass that switched
            // one cell and not the other.
            bool first = row->GetChild(0)->gameObject()->activeSelf();
            EXPECT_EQ(row->GetChild(1)->gameObject()->activeSelf(), first) << "row " << i;
            if (first) shown.push_back(i);
        }
        return shown;
    }
    // Both ends are included, so Range(0, 3) means four rows.
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    }

    engine::Object* canvas = nullptr;
    RectTransform* viewport = nullptr;
    RectTransform* content = nullptr;
};

TEST_F(UIScrollOptimizerTest, LongListKeepsOnlyVisibleRowsOnAndReusesThemWhileScrolling) {
    VerticalList();
    auto* scroll = viewport->gameObject()->AddComponent<engine::ScrollRect>();
    scroll->content = content;
    scroll->horizontal = false;
    scroll->movementType = engine::MovementType::Clamped;
    scroll->inertia = false;

    Frames(kPassFrames + 1);
    // The window covers 0 to 400 of the content; row 4 starts exactly at 400 and stays off.
    EXPECT_EQ(ShownRows(), Range(0, 3));

    // Drag the list up by 250 units through the pointer (the drag starts past the threshold).
    Vector2 at{640, 360};
    engine::Input::InjectPointerDown(0, at);
    // This move passes the 10 px threshold and the drag starts from here, so the next one scrolls
    // by 262 - 12 = 250 units, not 262.
    engine::Input::InjectPointerMove(0, at + Vector2(0, 12));
    Frames(1);
    engine::Input::InjectPointerMove(0, at + Vector2(0, 262));
    engine::Input::InjectPointerUp(0, at + Vector2(0, 262));
    Frames(1);
    ASSERT_NEAR(content->anchoredPosition().y, 250, 1e-3f);
    EXPECT_EQ(ShownRows(), Range(0, 3)) << "no pass before a quarter second has passed";
    Frames(kPassFrames);
    // The window is now 250 to 650, so row 2 (200 to 300) and row 6 (600 to 700) are both partly
    // in view.
    EXPECT_EQ(ShownRows(), Range(2, 6));

    // Row 1's bottom edge exactly at the viewport's top edge counts as hidden.
    content->SetAnchoredPosition({0, 200});
    Frames(kPassFrames);
    // The window is 200 to 600; row 6 begins exactly at its lower edge and is hidden just like row
    // 1.
    EXPECT_EQ(ShownRows(), Range(2, 5));

    content->SetAnchoredPosition({0, 0});
    Frames(kPassFrames);
    EXPECT_EQ(ShownRows(), Range(0, 3)) << "rows scrolled back into view come back on";
}

TEST_F(UIScrollOptimizerTest, ExtraOffsetWidensTheFarEdgeAndEnablingRunsAPassAtOnce) {
    UIScrollOptimizer* optimizer = VerticalList();
    optimizer->extraOffset = {0, 150};
    Frames(kPassFrames + 1);
    // The extra 150 units stretch the window to 0 to 550, which takes in row 4 and part of row 5.
    EXPECT_EQ(ShownRows(), Range(0, 5));

    optimizer->SetEnabled(false);
    content->SetAnchoredPosition({0, 1000});
    optimizer->SetEnabled(true);
    // No frame runs in between, so the pass has to happen within SetEnabled. The window is 1000 to
    // 1550; row 9, which ends at 1000, stays off because the extra offset is not applied to the
    // near edge.
    EXPECT_EQ(ShownRows(), Range(10, 15));

    // Deactivating the list stops the passes; activating it again resumes them at once.
    content->gameObject()->SetActive(false);
    content->SetAnchoredPosition({0, 0});
    Frames(kPassFrames * 2);
    // The rows are read with no further frame, so activation itself has to run the pass that
    // brings rows 0 to 5 back.
    content->gameObject()->SetActive(true);
    EXPECT_EQ(ShownRows(), Range(0, 5));
}

TEST_F(UIScrollOptimizerTest, HorizontalListSwitchesTheItemsThemselves) {
    viewport = Rect("Viewport", canvas->transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 100});
    content = Rect("Content", viewport, {0, 0}, {0, 1}, {0, 0.5f}, {100.0f * kRows, 0});
    for (int i = 0; i < kRows; ++i)
        Rect("Tile", content, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {100, 100}, {100.0f * float(i), 0});
    auto* optimizer = content->gameObject()->AddComponent<UIScrollOptimizer>();
    optimizer->scrollDirection = Direction::Horisontal;
    // With manageChild off the direct children of the content are switched, not the cells inside
    // them; the tiles here have no cells.
    optimizer->manageChild = false;
    optimizer->extraOffset = {100, 0};
    Frames(1);
    auto shown = [&] {
        // Calling the pass directly makes the result independent of the quarter-second timer.
        optimizer->UpdateChilderen();
        std::vector<int> on;
        for (int i = 0; i < content->childCount(); ++i)
            if (content->GetChild(i)->gameObject()->activeSelf()) on.push_back(i);
        return on;
    };
    EXPECT_EQ(shown(), Range(0, 3));
    content->SetAnchoredPosition({-450, 0});
    // The window runs from 450 to 450 + 300 + 100 = 850 and cuts through tile 4 (400 to 500) and
    // tile 8 (800 to 900).
    EXPECT_EQ(shown(), Range(4, 8));
    content->SetAnchoredPosition({-400, 0});  // tile 3's right edge exactly at the left edge
    EXPECT_EQ(shown(), Range(4, 7));
}

}  // namespace
}  // namespace Tavrik
