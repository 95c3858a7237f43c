/*
 * Checks the numbers behind the UI without drawing: canvas size and scale, conversion between
 * screen and local points, group state, the order and clipping of the draw list, and loading from
 * templates. Tests build a small tree with the fixture's helpers, change a setting or the screen
 * size, and force a canvas update where the layout has to follow before they read rectangles back.
 * The expected values take a screen of 1280 x 720, whose middle is (640, 360), unless a test sets
 * another size.
 */
#include "UiFixture.h"

#include "engine/core/Resources.h"
#include "engine/render/Camera.h"

using namespace engine;

class Canvases : public UiTest {};

TEST_F(Canvases, OverlayCoversTheScreenAndFollowsItsSize) {
    Canvas* canvas = MakeCanvas();
    RectTransform* fill = MakeRect("Fill", canvas->transform(), {0, 0}, {0, 0}, {0, 0}, {1, 1});
    Vector3 w[4];
    canvas->rectTransform()->GetWorldCorners(w);
    // Corner 0 is bottom left and corner 2 top right; on an overlay canvas one world unit is one
    // screen pixel.
    EXPECT_EQ(w[0], Vector3(0, 0, 0));
    EXPECT_EQ(w[2], Vector3(1280, 720, 0));

    Screen::SetSize(800, 600);
    // No frame loop runs here, so the test asks for the update itself before it reads the corners.
    Canvas::ForceUpdateCanvases();
    fill->GetWorldCorners(w);
    EXPECT_EQ(w[0], Vector3(0, 0, 0));
    EXPECT_EQ(w[2], Vector3(800, 600, 0));
    EXPECT_FLOAT_EQ(fill->rect().width, 800);
}

TEST_F(Canvases, ScalerTurnsTheReferenceResolutionIntoAScaleFactor) {
    // A 1600 x 600 screen against the 800 x 600 reference gives ratios of 2 across and 1 down.
    // Match 0 takes the 2, match 1 takes the 1, and 0.5 gives sqrt(2 * 1), about 1.414; Expand
    // takes the smaller ratio and Shrink the larger.
    struct Case {
        const char* what;
        int w, h;
        ScreenMatchMode mode;
        float match;
        float scale;
    };
    const Case cases[] = {
        {"match width", 1600, 1200, ScreenMatchMode::MatchWidthOrHeight, 0, 2},
        {"match width, wide screen", 1600, 600, ScreenMatchMode::MatchWidthOrHeight, 0, 2},
        {"match height, wide screen", 1600, 600, ScreenMatchMode::MatchWidthOrHeight, 1, 1},
        {"halfway is the geometric mean", 1600, 600, ScreenMatchMode::MatchWidthOrHeight, 0.5f,
         std::sqrt(2.0f)},
        {"expand", 1600, 600, ScreenMatchMode::Expand, 0, 1},
        {"shrink", 1600, 600, ScreenMatchMode::Shrink, 0, 2},
    };
    Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = UiScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {800, 600};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scaler->screenMatchMode = c.mode;
        scaler->matchWidthOrHeight = c.match;
        Screen::SetSize(c.w, c.h);
        Canvas::ForceUpdateCanvases();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
        // The canvas still covers the screen: its size in canvas units shrinks by the scale.
        Rect r = canvas->rectTransform()->rect();
        // For example, 1600 x 600 at scale 2 makes a canvas of 800 x 300 units, while its world
        // corners below stay in pixels.
        EXPECT_NEAR(r.width * c.scale, float(c.w), 1e-2f);
        EXPECT_NEAR(r.height * c.scale, float(c.h), 1e-2f);
        Vector3 w[4];
        canvas->rectTransform()->GetWorldCorners(w);
        EXPECT_NEAR(w[2].x, float(c.w), 1e-2f);
        EXPECT_NEAR(w[2].y, float(c.h), 1e-2f);
    }
}

TEST_F(Canvases, CameraCanvasFacesItsCameraAndConvertsPointsThroughIt) {
    Object* camObject = Object::Create("Camera");
    camObject->transform()->SetPosition({0, 0, -10});
    auto* cam = camObject->AddComponent<Camera>();
    Canvas* canvas = MakeCanvas();
    canvas->renderMode = RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
    canvas->planeDistance = 5;
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(canvas->eventCamera(), cam);

    RectTransform* rt = canvas->rectTransform();
    // The camera stands at z = -10 and looks along +z, so a plane 5 in front of it is at -5.
    EXPECT_NEAR(rt->position().z, -5, 1e-3f);
    Vector3 w[4];
    rt->GetWorldCorners(w);
    Vector2 lo = RectTransformUtility::WorldToScreenPoint(cam, w[0]);
    Vector2 hi = RectTransformUtility::WorldToScreenPoint(cam, w[2]);
    EXPECT_NEAR(lo.x, 0, 0.05f);
    EXPECT_NEAR(lo.y, 0, 0.05f);
    EXPECT_NEAR(hi.x, 1280, 0.05f);
    EXPECT_NEAR(hi.y, 720, 0.05f);

    RectTransform* button = MakeRect("Button", rt, {100, 50}, {80, 40});
    Vector2 local;
    // The button's centre is at (740, 410) on screen, so the point (750, 420) lies 10 right of it
    // and 10 above.
    ASSERT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(button, {640 + 110, 360 + 60}, cam, local));
    EXPECT_NEAR(local.x, 10, 0.01f);
    EXPECT_NEAR(local.y, 10, 0.01f);
    // The button is 80 wide, so it reaches 40 from its centre at 100: 130 is 30 away and inside,
    // 150 is 50 away and outside.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(button, {640 + 130, 360 + 60}, cam));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(button, {640 + 150, 360 + 60}, cam));
}

TEST_F(Canvases, ScreenPointsMapIntoRotatedAndScaledRectanglesWithoutACamera) {
    Canvas* canvas = MakeCanvas();
    RectTransform* wheel = MakeRect("Wheel", canvas->transform(), {0, 0}, {200, 200});
    wheel->SetLocalEulerAngles({0, 0, 90});
    wheel->SetLocalScale({2, 2, 1});
    Vector2 local;
    ASSERT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(wheel, {640, 360 + 20}, nullptr, local));
    // Up on screen is the wheel's +x after a quarter turn, halved by the scale.
    EXPECT_NEAR(local.x, 10, 1e-3f);
    EXPECT_NEAR(local.y, 0, 1e-3f);
    // 200 units at scale 2 are 400 pixels, so the wheel reaches 200 from the middle: 190 is in,
    // 210 is out.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(wheel, {640 + 190, 360}, nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(wheel, {640 + 210, 360}, nullptr));
    // Without a camera, world x and y are already pixels and z is dropped.
    EXPECT_EQ(RectTransformUtility::WorldToScreenPoint(nullptr, {12, 34, 56}), Vector2(12, 34));
}

TEST_F(Canvases, NestedGroupsMultiplyAlphaAndAnyGroupCanTakeInteractionAway) {
    Canvas* canvas = MakeCanvas();
    RectTransform* outer = MakeRect("Outer", canvas->transform());
    RectTransform* inner = MakeRect("Inner", outer);
    RectTransform* leaf = MakeRect("Leaf", inner);
    auto* g1 = outer->gameObject()->AddComponent<CanvasGroup>();
    auto* g2 = inner->gameObject()->AddComponent<CanvasGroup>();
    g1->alpha = 0.5f;
    g2->alpha = 0.4f;

    // Alpha multiplies along the chain, 0.5 * 0.4 = 0.2, while either flag is lost as soon as one
    // group that counts turns it off.
    GroupState s = CanvasGroups::Evaluate(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.2f);
    EXPECT_TRUE(s.interactable && s.blocksRaycasts);

    g1->interactable = false;
    g2->blocksRaycasts = false;
    s = CanvasGroups::Evaluate(leaf);
    EXPECT_FALSE(s.interactable);
    EXPECT_FALSE(s.blocksRaycasts);
    EXPECT_TRUE(CanvasGroups::Evaluate(outer).blocksRaycasts);  // only below the group that says so

    // Cuts off what lies above this group, but its own alpha and blocksRaycasts still count.
    g2->ignoreParentGroups = true;
    s = CanvasGroups::Evaluate(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.4f);
    EXPECT_TRUE(s.interactable);  // the outer group no longer counts
    EXPECT_FALSE(s.blocksRaycasts);

    // Its ignoreParentGroups goes with it, so the outer group is back with alpha 0.5 and
    // interactable off.
    g2->SetEnabled(false);  // a disabled group counts for nothing
    s = CanvasGroups::Evaluate(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.5f);
    EXPECT_FALSE(s.interactable);
    EXPECT_TRUE(s.blocksRaycasts);

    // The draw list carries the groups' alpha with the graphic's tint.
    g2->SetEnabled(true);
    g2->ignoreParentGroups = false;
    auto* image = leaf->gameObject()->AddComponent<Image>();
    image->SetCanvasRendererColor({1, 1, 1, 0.5f});
    UiDrawList list;
    list.Build();
    ASSERT_EQ(list.items().size(), 1u);
    // Tint, inner and outer group multiply to 0.1. The outer group is still not interactable,
    // which does not keep the image from being drawn.
    EXPECT_FLOAT_EQ(list.items()[0].color.a, 0.5f * 0.4f * 0.5f);
}

TEST_F(Canvases, DrawListOrdersCanvasesAndSiblingsAndCarriesClipRects) {
    // Created in the opposite order to the one expected, so only sortingOrder can put -1 before 5.
    Canvas* top = MakeCanvas("Top", 5);
    Canvas* bottom = MakeCanvas("Bottom", -1);
    MakeImage("A", bottom->transform(), {0, 0}, {10, 10});
    auto* panel = MakeImage("Panel", top->transform(), {100, 0}, {200, 100});
    panel->gameObject()->AddComponent<RectMask2D>();
    // Spans x from 170 to 210 in canvas space, 10 past the panel's right edge at 200. The cut is
    // carried as a clip rectangle, and the mesh keeps its four corners.
    auto* inside = MakeImage("Inside", panel->transform(), {90, 0}, {40, 40});
    MakeImage("After", top->transform(), {0, 0}, {10, 10});
    // A nested canvas with its own order draws as a batch of its own.
    Canvas* nested = MakeRect("Nested", top->transform())->gameObject()->AddComponent<Canvas>();
    nested->overrideSorting = true;
    nested->sortingOrder = 10;
    MakeImage("InNested", nested->transform(), {0, 0}, {10, 10});

    UiDrawList list;
    list.Build();
    ASSERT_EQ(list.batches().size(), 3u);
    EXPECT_EQ(list.batches()[0].canvas, bottom);
    EXPECT_EQ(list.batches()[1].canvas, top);
    EXPECT_EQ(list.batches()[2].canvas, nested);
    std::vector<std::string> order;
    for (const auto& it : list.items())
        order.push_back(it.graphic->name());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "Panel", "Inside", "After", "InNested"}));

    const UiDrawItem& clipped = list.items()[2];
    EXPECT_TRUE(clipped.clipped);
    EXPECT_FLOAT_EQ(clipped.clipRect.x, 0);  // the panel's rectangle in canvas space
    EXPECT_FLOAT_EQ(clipped.clipRect.width, 200);
    // Canvas space has its origin at the middle of the screen: the panel's left edge is at 640 + 0
    // and its bottom at 360 - 50 = 310.
    EXPECT_FLOAT_EQ(clipped.screenClipRect.x, 640);
    EXPECT_FLOAT_EQ(clipped.screenClipRect.y, 310);
    EXPECT_FALSE(list.items()[1].clipped);  // the mask does not clip its own graphic
    ASSERT_NE(clipped.mesh, nullptr);
    EXPECT_EQ(clipped.mesh->vertexCount(), 4);

    // Inactive objects and masks that hide their graphic leave the list.
    inside->gameObject()->SetActive(false);
    panel->gameObject()->AddComponent<Mask>()->showMaskGraphic = false;
    // Building again replaces the old items, so the same list object can be reused.
    list.Build();
    order.clear();
    for (const auto& it : list.items())
        order.push_back(it.graphic->name());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "After", "InNested"}));
}

TEST_F(Canvases, TemplatesNameEnumValuesAndBadValuesAreReportedWithTheirMember) {
    Json good = Json::parse(R"({
        "name": "Hud", "transform": {"type": "RectTransform"},
        "components": [{"component": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 4},
                       {"component": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "screenMatchMode": 1}]
    })");
    Object* tpl = Resources::BuildTemplate(good, "hud");
    ASSERT_NE(tpl, nullptr);
    auto* canvas = tpl->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, RenderMode::WorldSpace);
    EXPECT_EQ(canvas->sortingOrder, 4);
    // The JSON gave the number 1 here and a name for uiScaleMode: enum members can be read from
    // either, while WriteJson below writes the name.
    EXPECT_EQ(tpl->GetComponent<CanvasScaler>()->screenMatchMode, ScreenMatchMode::Expand);
    Json written;
    WriteJson(written, *canvas);
    EXPECT_EQ(written["renderMode"], "WorldSpace");

    Json bad = Json::parse(R"({
        "name": "Hud", "transform": {"type": "RectTransform"},
        "components": [{"component": "Canvas", "renderMode": "Sideways"},
                       {"component": "Image", "sprite": "UI/NoSuchSprite"}]
    })");
    Log::Capture cap;
    // The bad values sit in two components and both must be logged, so the first must not end the
    // build.
    Resources::BuildTemplate(bad, "bad");
    EXPECT_TRUE(cap.Contains("renderMode"));
    EXPECT_TRUE(cap.Contains("Sideways"));
    EXPECT_TRUE(cap.Contains("UI/NoSuchSprite"));

    // A canvas needs a rectangle to drive.
    cap.Clear();
    // This object is made without a RectTransform. The log was cleared just before, so the message
    // can only come from adding the canvas.
    Object::Create("Plain")->AddComponent<Canvas>();
    EXPECT_TRUE(cap.Contains("RectTransform"));
}
