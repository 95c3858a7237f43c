/*
 * Checks how a RectTransform turns anchors, pivot, anchored position and size delta into a
 * rectangle, and how it works back to them from other changes. The size is the anchor span plus
 * the size delta, and the position is the pivot's point within the anchor span plus the anchored
 * position. rect() is measured from the pivot and localPosition() from the parent's pivot, so
 * corners in the parent's space need both added. World values rest on a 1280 × 720 canvas with its
 * centre at (640, 360).
 */
#include "UiFixture.h"

#include "engine/core/Resources.h"

using namespace engine;

namespace {
// Compares field by field, so a failure shows which number is off.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}
}  // namespace

class RectLayout : public UiTest {};

// A child of a 200 × 100 parent (pivot at its centre) for each kind of anchoring.
TEST_F(RectLayout, ResolvesAnchorsPivotAndOffsetsInsideTheParent) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Rect rect;      // expected local rectangle
        Vector2 local;  // expected local position (the pivot in the parent's space)
    };
    // For "top bar" the anchors span 200 × 0. Adding the size delta gives 200 - 20 = 180 by 0 + 40
    // = 40, the pivot (0.5, 1) puts the rectangle's lower left corner at (-90, -40), and the
    // anchor point (0, 50) plus (0, -10) gives the position (0, 40).
    const Case cases[] = {
        {"centre point",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, 20},
         {50, 40},
         {-25, -20, 50, 40},
         {10, 20}},
        {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-100, -50, 200, 100}, {0, 0}},
        {"stretch with insets",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-5, -5},
         {-30, -20},
         {-85, -40, 170, 80},
         {-5, -5}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {30, 30}, {0, 0, 30, 30}, {-95, -45}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {30, 30}, {-30, -30, 30, 30}, {95, 45}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 40}, {-90, -40, 180, 40}, {0, 40}},
        {"quarter anchors",
         {0.25f, 0.5f},
         {0.75f, 0.5f},
         {0, 0.5f},
         {0, 0},
         {0, 10},
         {0, -5, 100, 10},
         {-50, 0}},
    };
    Canvas* canvas = MakeCanvas();
    RectTransform* parent = MakeRect("Parent", canvas->transform(), {0, 0}, {200, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RectTransform* rt =
            MakeRect(c.what, parent, c.anchored, c.sizeDelta, c.anchorMin, c.anchorMax, c.pivot);
        ExpectRect(rt->rect(), c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        EXPECT_FLOAT_EQ(rt->localPosition().x, c.local.x);
        EXPECT_FLOAT_EQ(rt->localPosition().y, c.local.y);
        // Offsets are the corners relative to the anchor rectangle's corners.
        Vector2 anchorLo = Vector2(-100, -50) + Vector2(200, 100) * c.anchorMin;
        Vector2 anchorHi = Vector2(-100, -50) + Vector2(200, 100) * c.anchorMax;
        // For "stretch with insets" lo is (-5, -5) + (-85, -40) = (-90, -45), and less the anchor
        // corner (-100, -50) that gives offsetMin (10, 5). In the same way hi is (80, 35) and
        // offsetMax (-20, -15).
        Vector2 lo = c.local + c.rect.min(), hi = c.local + c.rect.max();
        EXPECT_NEAR(rt->offsetMin().x, lo.x - anchorLo.x, 1e-4f);
        EXPECT_NEAR(rt->offsetMin().y, lo.y - anchorLo.y, 1e-4f);
        EXPECT_NEAR(rt->offsetMax().x, hi.x - anchorHi.x, 1e-4f);
        EXPECT_NEAR(rt->offsetMax().y, hi.y - anchorHi.y, 1e-4f);
    }
}

TEST_F(RectLayout, OffsetsAndSizeAlongAnchorsMoveOnlyWhatTheyName) {
    Canvas* canvas = MakeCanvas();
    RectTransform* parent = MakeRect("Parent", canvas->transform(), {0, 0}, {200, 100});
    RectTransform* rt = MakeRect("Child", parent, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    rt->SetOffsetMin({10, 5});
    rt->SetOffsetMax({-20, -15});
    ExpectRect(rt->rect(), -85, -40, 170, 80);
    EXPECT_FLOAT_EQ(rt->offsetMin().x, 10);
    EXPECT_FLOAT_EQ(rt->offsetMax().y, -15);
    // Moving one corner keeps the other where it was.
    rt->SetOffsetMax({0, 0});
    EXPECT_FLOAT_EQ(rt->offsetMin().x, 10);
    EXPECT_FLOAT_EQ(rt->offsetMin().y, 5);
    ExpectRect(rt->rect(), -95, -47.5f, 190, 95);

    RectTransform* bar = MakeRect("Bar", parent, {0, 0}, {0, 10}, {0.25f, 0.5f}, {0.75f, 0.5f});
    // The anchors already span half of the parent, 100, so a width of 150 is stored as a size
    // delta of 50 and the anchors stay.
    bar->SetSizeWithCurrentAnchors(RectAxis::Horizontal, 150);
    EXPECT_FLOAT_EQ(bar->rect().width, 150);
    EXPECT_FLOAT_EQ(bar->sizeDelta().x, 50);
    EXPECT_EQ(bar->anchorMin(), Vector2(0.25f, 0.5f));
    bar->SetSizeWithCurrentAnchors(RectAxis::Vertical, 30);
    EXPECT_FLOAT_EQ(bar->rect().height, 30);
    EXPECT_FLOAT_EQ(bar->rect().width, 150);

    RectTransform* edge = MakeRect("Edge", parent);
    edge->SetInsetAndSizeFromParentEdge(RectEdge::Right, 10, 40);
    Vector3 c[4];
    // Corner 2 is the top-right one. Corners are relative to the pivot, so the local position is
    // added to compare with the parent's right edge at 100.
    edge->GetLocalCorners(c);
    EXPECT_FLOAT_EQ(edge->localPosition().x + c[2].x, 90);  // right edge 10 inside the parent's
    EXPECT_FLOAT_EQ(edge->rect().width, 40);
}

TEST_F(RectLayout, ParentResizeCarriesStretchedAndAnchoredDescendants) {
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = MakeRect("Panel", canvas->transform(), {0, 0}, {200, 100});
    RectTransform* fill = MakeRect("Fill", panel, {0, 0}, {-20, -20}, {0, 0}, {1, 1});
    RectTransform* corner = MakeRect("Corner", fill, {0, 0}, {10, 10}, {1, 1}, {1, 1}, {1, 1});

    // Fill spans the panel less 20 on each axis, 380 × 280, with its pivot in the middle, so its
    // top-right corner, where Corner sits, is at (190, 140).
    panel->SetSizeDelta({400, 300});
    ExpectRect(fill->rect(), -190, -140, 380, 280);
    // The corner stays on the fill's top-right corner: its world position followed.
    EXPECT_FLOAT_EQ(corner->localPosition().x, 190);
    EXPECT_FLOAT_EQ(corner->localPosition().y, 140);
    Vector3 w[4];
    corner->GetWorldCorners(w);
    EXPECT_FLOAT_EQ(w[2].x, 640 + 190);
    EXPECT_FLOAT_EQ(w[2].y, 360 + 140);
    // The anchored position is relative to the anchor, so resizing the parent does not change it.
    EXPECT_EQ(corner->anchoredPosition(), Vector2(0, 0));
}

TEST_F(RectLayout, MovingTheTransformUpdatesTheAnchoredPositionAndReparentingKeepsLayout) {
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = MakeRect("Panel", canvas->transform(), {100, 0}, {200, 100});
    RectTransform* item = MakeRect("Item", panel, {0, 0}, {20, 20}, {0, 0}, {0, 0});
    EXPECT_FLOAT_EQ(item->localPosition().x, -100);

    item->SetPosition({700, 400, 0});  // world = screen pixels on an overlay canvas
    // The panel's centre is at x = 640 + 100 and Item's anchor is 100 left of it, at 640, so 700
    // gives 60. Vertically the anchor is at 360 - 50 = 310, and 400 gives 90.
    EXPECT_FLOAT_EQ(item->anchoredPosition().x, 700 - 640 - 100 + 100);
    EXPECT_FLOAT_EQ(item->anchoredPosition().y, 400 - 360 + 50);
    item->Translate({5, 0, 0});
    EXPECT_FLOAT_EQ(item->anchoredPosition().x, 65);

    // Re-parenting without keeping the world position keeps the layout values.
    RectTransform* other = MakeRect("Other", canvas->transform(), {0, 0}, {400, 400});
    item->SetParent(other, false);
    EXPECT_FLOAT_EQ(item->anchoredPosition().x, 65);
    EXPECT_FLOAT_EQ(item->localPosition().x, -200 + 65);
    // ... and keeping it re-derives the anchored position from where it now is.
    Vector3 before = item->position();
    // In world space Item is now at x = 640 - 200 + 65 = 505. The panel's left edge is at 640, so
    // keeping that place gives an anchored x of -135.
    item->SetParent(panel, true);
    EXPECT_NEAR(item->position().x, before.x, 1e-3f);
    EXPECT_NEAR(item->anchoredPosition().x, before.x - (640 + 100 - 100), 1e-3f);
}

TEST_F(RectLayout, TemplatesDeclareRectTransformsAndClonesResolveUnderTheirNewParent) {
    Json tree = Json::parse(R"({
        "name": "Screen",
        "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "children": [{
            "name": "Badge",
            "transform": {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                          "anchoredPosition": [-10, -10], "sizeDelta": [64, 32]},
            "components": [{"component": "Image", "color": [1, 0, 0, 1], "raycastTarget": false}]
        }]
    })");
    Object* tpl = Resources::BuildTemplate(tree, "test");
    ASSERT_NE(tpl, nullptr);
    Canvas* canvas = MakeCanvas();
    // The root stretches over the parent it gets, so its size is settled here: under the canvas it
    // becomes 1280 × 720.
    Object* screen = Instantiate(tpl, canvas->transform());
    ASSERT_NE(screen, nullptr);
    RectTransform* root = GetRectTransform(screen);
    ASSERT_NE(root, nullptr);
    ExpectRect(root->rect(), -640, -360, 1280, 720);
    RectTransform* badge = AsRectTransform(root->Find("Badge"));
    ASSERT_NE(badge, nullptr);
    Vector3 w[4];
    badge->GetWorldCorners(w);
    EXPECT_FLOAT_EQ(w[2].x, 1270);  // top-right corner 10 px inside the screen's
    EXPECT_FLOAT_EQ(w[2].y, 710);
    EXPECT_FLOAT_EQ(w[0].x, 1270 - 64);
    // Component fields declared in the template have to reach the clone as well.
    auto* image = badge->GetComponent<Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_EQ(image->color, Color(1, 0, 0, 1));
}
