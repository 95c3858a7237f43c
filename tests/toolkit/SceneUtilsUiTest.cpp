/*
 * Checks the toolkit's rectangle, image, progress bar, inspector attribute and type/value helpers
 * against real engine objects in a headless scene. The tests build small UI trees, call a helper,
 * then compare its return value and the state left on the engine component with numbers worked out
 * by hand. The setters return the object they were given, or null when it cannot be handled, and
 * the tests check that along with the effect. Scene contents are shared global state, so the
 * fixture empties the scene around each test and object pointers are not used again after a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "toolkit/ImageEx.h"
#include "toolkit/InspectorAttributes.h"
#include "toolkit/TransformEx.h"
#include "toolkit/TypeValue.h"
#include "toolkit/UIProgressBar.h"

namespace Tavrik {
namespace {

using engine::Color;
using engine::Object;
using engine::RectEdge;
using engine::RectTransform;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Compares per component, so a failure shows which axis is off. The caller picks the tolerance,
// because points that went through a camera projection carry more rounding error than plain colour
// sums; `what` names the table row.
void ExpectNear(Vector2 actual, Vector2 expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// The tolerance is fixed here: averages such as 1/3 or 2/7 have no exact float value, and their
// rounding depends on the order of summing.
void ExpectNear(Color actual, Color expected, const std::string& what = "") {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// Gives each test an empty scene in an engine without a display, plus factories for the few
// objects the tests share.
class SceneUtilsUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
    }
    void TearDown() override { engine::Scene::Current().Reset(); }

    // A 400 x 300 panel centred on the origin.
    static RectTransform* Panel() {
        // Many expected numbers derive from this size, such as the 200 units that half-width
        // anchors span. Changing it means reworking them.
        RectTransform* panel = engine::GetRectTransform(engine::CreateUIObject("Panel"));
        panel->SetSizeDelta({400, 300});
        return panel;
    }
    // Without a parent the object is a root, so its anchored position doubles as its world
    // position in these tests. Callers that set no size count on the default 100 x 100 around a
    // central pivot.
    static RectTransform* Rect(const char* name, Transform* parent = nullptr) {
        return engine::GetRectTransform(engine::CreateUIObject(name, parent));
    }
    // A camera at the origin looking along +z.
    static engine::Camera* MakeCamera(bool isMain) {
        Object* o = Object::Create("Camera");
        // Camera::main() finds its camera through this tag. Tests that need the case with no main
        // camera pass false or create no camera at all.
        if (isMain) o->SetTag("MainCamera");
        return o->AddComponent<engine::Camera>();
    }
};

TEST_F(SceneUtilsUiTest, EdgesReadBackWhatWasSetAndKeepTheOthers) {
    const RectEdge edges[] = {RectEdge::Left, RectEdge::Right, RectEdge::Top, RectEdge::Bottom};
    // Stretched anchors with insets left 10, right 30, top 40, bottom 20; and a point anchor
    // 100 x 100 around its centre (every edge -50 from the anchor point).
    struct Layout {
        const char* name;
        Vector2 anchorMin, anchorMax, offsetMin, offsetMax;
        float before[4];  // left, right, top, bottom
    };
    // Right and top are measured inwards, so they are the negated offsetMax: {-30, -40} reads as
    // right 30 and top 40, while the point layout's {50, 50} reads as -50 on both.
    const Layout layouts[] = {
        {"stretched", {0, 0}, {1, 1}, {10, 20}, {-30, -40}, {10, 30, 40, 20}},
        {"point", {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, -50}, {50, 50}, {-50, -50, -50, -50}},
    };
    for (const Layout& layout : layouts) {
        for (RectEdge edge : edges) {
            // Each edge starts from a fresh rectangle; otherwise the previous edge's 30 would
            // still be in place and the comparison with `before` would fail.
            engine::Scene::Current().Reset();
            RectTransform* rect = Rect("Rect", Panel());
            // Offsets are distances from the anchors, so the anchors are set first.
            rect->SetAnchors(layout.anchorMin, layout.anchorMax);
            rect->SetOffsetMin(layout.offsetMin);
            rect->SetOffsetMax(layout.offsetMax);
            for (int e = 0; e < 4; ++e)
                ASSERT_EQ(TransformEx::GetEdge(rect, edges[e]), layout.before[e]);

            // Moving one edge resizes the rectangle instead of shifting it. In the point layout,
            // left going from -50 to 30 while the right side stays at offset 50 narrows the width
            // from 100 to 20.
            EXPECT_EQ(TransformEx::SetEdge(rect, edge, 30), rect);
            const std::string what = std::string(layout.name) + " edge " + std::to_string(int(edge));
            for (int e = 0; e < 4; ++e)
                EXPECT_FLOAT_EQ(TransformEx::GetEdge(rect, edges[e]),
                                edges[e] == edge ? 30 : layout.before[e])
                    << what << " reading " << e;
        }
    }

    // The stretched rectangle's own size follows its edges: 400 - 10 - 30 wide, 300 - 40 - 30 high.
    RectTransform* rect = Rect("Rect", Panel());
    rect->SetAnchors({0, 0}, {1, 1});
    // The calls nest because each returns the rectangle it changed; the innermost, Left, runs
    // first.
    TransformEx::SetEdge(
        TransformEx::SetEdge(TransformEx::SetEdge(rect, RectEdge::Left, 10), RectEdge::Right, 30),
        RectEdge::Top, 40);
    TransformEx::SetEdge(rect, RectEdge::Bottom, 30);
    EXPECT_FLOAT_EQ(rect->rect().width, 360);
    EXPECT_FLOAT_EQ(rect->rect().height, 230);

    // Other edge numbers and plain transforms read 0 and change nothing.
    auto unknown = static_cast<RectEdge>(4);
    EXPECT_EQ(TransformEx::GetEdge(rect, unknown), 0);
    EXPECT_EQ(TransformEx::SetEdge(rect, unknown, 99), rect);
    EXPECT_FLOAT_EQ(rect->rect().width, 360);
    Transform* plain = Object::Create("Plain")->transform();
    EXPECT_EQ(TransformEx::GetEdge(plain, RectEdge::Left), 0);
    // A setter answers null for a transform that is not a rectangle, so a chained call receives
    // null instead of the plain transform.
    EXPECT_EQ(TransformEx::SetEdge(plain, RectEdge::Left, 5), nullptr);
}

TEST_F(SceneUtilsUiTest, AnchoredPositionAndSizeSetters) {
    RectTransform* rect = Rect("Rect", Panel());
    EXPECT_EQ(TransformEx::AsRectTransform(rect), rect);
    EXPECT_EQ(TransformEx::SetAnchordPosition(rect, 1, 2, 3), rect);
    EXPECT_EQ(TransformEx::GetAnchordPosition(rect), Vector3(1, 2, 3));
    EXPECT_EQ(TransformEx::SetAnchordPositionX(rect, 10), rect);
    EXPECT_EQ(TransformEx::GetAnchordPosition(rect), Vector3(10, 2, 3));
    // The inner call uses the vector overload to store (4, 5, 6), then the outer one replaces y
    // alone, giving (4, 20, 6).
    EXPECT_EQ(TransformEx::SetAnchordPositionY(TransformEx::SetAnchordPosition(rect, {4, 5, 6}), 20), rect);
    EXPECT_EQ(TransformEx::GetAnchordPosition(rect), Vector3(4, 20, 6));
    // Anchored and local position agree here only because the anchors and the panel's pivot are
    // both central; with other anchors they would differ.
    EXPECT_EQ(rect->localPosition(), Vector3(4, 20, 6));

    // Sizes hold along the current anchors: a half-width stretch absorbs its 200 units.
    rect->SetAnchors({0, 0}, {0.5f, 1});
    EXPECT_EQ(TransformEx::SetAnchordWidth(rect, 50), rect);
    EXPECT_FLOAT_EQ(rect->rect().width, 50);
    // The size delta is the size minus the extent of the anchors: 50 - 0.5 * 400 = -150.
    EXPECT_FLOAT_EQ(rect->sizeDelta().x, -150);
    EXPECT_EQ(TransformEx::SetAnchordHeight(rect, 70), rect);
    EXPECT_FLOAT_EQ(rect->rect().height, 70);
    EXPECT_EQ(TransformEx::SetAnchordSize(rect, 120, 30), rect);
    EXPECT_FLOAT_EQ(rect->rect().width, 120);
    EXPECT_FLOAT_EQ(rect->rect().height, 30);
    // The size setters must work through the size delta and leave the anchors alone, or the
    // rectangle would stop following its parent.
    EXPECT_EQ(rect->anchorMax(), Vector2(0.5f, 1));

    Transform* plain = Object::Create("Plain")->transform();
    // A position other than zero shows that the getter's zero below is its fallback and not the
    // transform's real position, and lets the last check detect any write.
    plain->SetLocalPosition({1, 1, 1});
    EXPECT_EQ(TransformEx::AsRectTransform(plain), nullptr);
    EXPECT_EQ(TransformEx::GetAnchordPosition(plain), Vector3(0, 0, 0));
    EXPECT_EQ(TransformEx::SetAnchordPosition(plain, 5, 5, 5), nullptr);
    EXPECT_EQ(TransformEx::SetAnchordWidth(plain, 5), nullptr);
    EXPECT_EQ(TransformEx::SetAnchordSize(nullptr, 5, 5), nullptr);
    EXPECT_EQ(plain->localPosition(), Vector3(1, 1, 1));
}

TEST_F(SceneUtilsUiTest, PointsIntoRectanglesWithoutACamera) {
    RectTransform* target = Rect("Target");
    target->SetAnchoredPosition({100, 50});
    Transform* self = Object::Create("Self")->transform();
    self->SetPosition({130, 70, 5});
    // The offset from the target's pivot is (130 - 100, 70 - 50); the z of 5 is dropped.
    EXPECT_EQ(TransformEx::GetAnchordPositionInRect(self, target), Vector3(30, 20, 0));
    target->SetLocalScale({2, 2, 1});
    // The result is in the target's own units, so its scale of 2 halves the offset: 30 / 2 = 15
    // and 20 / 2 = 10.
    EXPECT_EQ(TransformEx::GetAnchordPositionInRect(self, target), Vector3(15, 10, 0));
    EXPECT_EQ(TransformEx::GetAnchordPositionInRect(self, self), Vector3(0, 0, 0));

    // The centre of a 100 x 100 rectangle whose lower-left corner is at (200, 200).
    RectTransform* source = Rect("Source");
    // With the pivot in the corner, the source's position and its centre differ, which shows that
    // the centre is the point converted.
    source->SetPivot({0, 0});
    source->SetAnchoredPosition({200, 200});
    RectTransform* destination = Rect("Destination");
    destination->SetAnchoredPosition({100, 100});
    // The source's centre is (250, 250), and the destination's pivot is at (100, 100), which
    // leaves (150, 150).
    EXPECT_EQ(TransformEx::LocalPointToLocalPointInRectangle(source, destination, nullptr),
              Vector2(150, 150));
    // A source that is not a rectangle has no centre to convert and gives zero.
    EXPECT_EQ(TransformEx::LocalPointToLocalPointInRectangle(self, destination, nullptr), Vector2(0, 0));

    // No camera given and no main camera: world space is screen space.
    EXPECT_EQ(TransformEx::WorldPointToLocalPoint(destination, {130, 70, 0}), Vector2(30, -30));
    EXPECT_EQ(TransformEx::WorldPointToLocalPoint(self, {130, 70, 0}), Vector2(0, 0));
}

TEST_F(SceneUtilsUiTest, PointsIntoRectanglesThroughACamera) {
    engine::Camera* camera = MakeCamera(false);
    // A 2 x 2 rectangle centred on (1, 2, 10) and a destination plane through (0, 0, 10).
    RectTransform* source = Rect("Source");
    source->SetSizeDelta({2, 2});
    source->SetAnchoredPosition3D({1, 2, 10});
    RectTransform* destination = Rect("Destination");
    destination->SetAnchoredPosition3D({0, 0, 10});
    // The centre is projected to the screen and cast back onto the destination's plane. Both lie
    // at depth 10, so the round trip returns the x and y it started with, within rounding.
    ExpectNear(TransformEx::LocalPointToLocalPointInRectangle(source, destination, camera), {1, 2}, 1e-3f);

    Vector3 world{1, 2, 10};
    // Kept for the overlay case, where these screen coordinates are themselves the expected
    // answer.
    Vector3 screen = camera->WorldToScreenPoint(world);
    Object* overlayObject = engine::CreateUIObject("Overlay");
    auto* overlay = overlayObject->AddComponent<engine::Canvas>();
    Object* cameraCanvasObject = engine::CreateUIObject("CameraCanvas");
    auto* cameraCanvas = cameraCanvasObject->AddComponent<engine::Canvas>();
    // The other canvas keeps its default mode and stands for the overlay case, so the two differ
    // only in this setting.
    cameraCanvas->renderMode = engine::RenderMode::ScreenSpaceCamera;

    struct Case {
        const char* name;
        const engine::Camera* camera;
        const engine::Canvas* canvas;
        Vector2 expected;
    };
    const Case cases[] = {
        {"camera", camera, nullptr, {1, 2}},
        {"camera canvas", camera, cameraCanvas, {1, 2}},
        // An overlay canvas reads the screen point as it is.
        {"overlay", camera, overlay, {screen.x, screen.y}},
    };
    for (const Case& c : cases)
        ExpectNear(TransformEx::WorldPointToLocalPoint(destination, world, c.camera, c.canvas), c.expected,
                   1e-3f, c.name);

    // Without a camera the main camera serves.
    MakeCamera(true)->transform()->SetPosition({0, 0, -10});
    Vector3 mainScreen = engine::Camera::main()->WorldToScreenPoint(world);
    // If both cameras gave the same screen point, the overlay check below could not tell which of
    // them was used.
    ASSERT_NE(mainScreen, screen);
    ExpectNear(TransformEx::WorldPointToLocalPoint(destination, world), {1, 2}, 1e-3f);
    ExpectNear(TransformEx::WorldPointToLocalPoint(destination, world, nullptr, overlay),
               {mainScreen.x, mainScreen.y}, 1e-3f);
}

TEST_F(SceneUtilsUiTest, ImageColourAndFill) {
    auto* image = engine::CreateUIObject("Image")->AddComponent<engine::Image>();
    image->color = {0.2f, 0.4f, 0.6f, 1};
    // Only alpha may change; red, green and blue must come back exactly as set.
    EXPECT_EQ(ImageEx::SetColorAlpha(image, 0.25f), image);
    EXPECT_EQ(image->color, Color(0.2f, 0.4f, 0.6f, 0.25f));
    // A bare nullptr has no type to choose the helper by, hence the cast.
    EXPECT_EQ(ImageEx::SetColorAlpha(static_cast<engine::Image*>(nullptr), 1), nullptr);

    struct Case {
        double value, max;
        float fill;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Ratios are clamped to 0..1, so 90/60 gives 1 and -5/60 gives 0. A zero max makes the
    // quotient infinite or NaN: 5/0 ends at 1, -5/0 at 0, and the NaN of 0/0 and inf/inf at 0.
    const Case cases[] = {
        {30, 60, 0.5f}, {90, 60, 1}, {-5, 60, 0}, {60, 60, 1},
        {5, 0, 1},      {-5, 0, 0},  {0, 0, 0},   {1, 3, static_cast<float>(1.0 / 3.0)},
        {inf, inf, 0},
    };
    for (const Case& c : cases) {
        // No row expects 0.7, so a call that left the fill untouched would fail.
        image->fillAmount = 0.7f;
        EXPECT_EQ(ImageEx::SetFillAmount(image, c.value, c.max), image);
        EXPECT_EQ(image->fillAmount, c.fill) << c.value << "/" << c.max;
    }
}

TEST_F(SceneUtilsUiTest, AverageColourOfATexture) {
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    texture->SetPixel(0, 0, {1, 0, 0, 1});
    texture->SetPixel(1, 0, {0, 1, 0, 1});
    texture->SetPixel(0, 1, {0, 0, 1, 1});
    texture->SetPixel(1, 1, {1, 1, 1, 0});
    // All four pixels count equally, even the fully transparent white one: red is (1 + 0 + 0 + 1)
    // / 4 = 0.5 and alpha is 3 / 4. The sprite version, by contrast, skips faint pixels.
    ExpectNear(ImageEx::GetAverageColor(texture.get()), {0.5f, 0.5f, 0.5f, 0.75f});
    EXPECT_EQ(ImageEx::GetAverageColor(static_cast<const engine::Texture*>(nullptr)), Color::White());
    // A texture without pixels would mean dividing by zero, so it falls back to white as a null
    // one does.
    engine::Texture2D empty;
    EXPECT_EQ(ImageEx::GetAverageColor(&empty), Color::White());
}

TEST_F(SceneUtilsUiTest, AverageColourOfASpriteCountsVisiblePixelsOfItsRoundedRectangle) {
    // Row 0: red, blue, green, white (all opaque). Row 1: alpha 25/255 (just under 0.1), a
    // green of alpha 26/255 (just over), then opaque black twice.
    auto texture = std::make_shared<engine::Texture2D>(4, 2);
    const Color row0[] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 1, 1, 1}};
    const Color row1[] = {{1, 1, 1, 25 / 255.0f}, {0, 1, 0, 26 / 255.0f}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    for (int x = 0; x < 4; ++x) {
        texture->SetPixel(x, 0, row0[x]);
        texture->SetPixel(x, 1, row1[x]);
    }
    // This pixel passes the visibility test with its colour at full weight; its low alpha shows up
    // only in the averaged alpha. In the first case red, blue and this green give 1/3 each, with
    // alpha (1 + 1 + faint) / 3.
    const float faint = 26 / 255.0f;
    struct Case {
        engine::Rect rect;
        Color expected;
    };
    const Case cases[] = {
        // x 0.5 and width 2.5 round (halves to even) to 0 and 2: the first two columns.
        {{0.5f, 0, 2.5f, 2}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f, (2 + faint) / 3}},
        // x 1.5 rounds to 2: the green pixel alone.
        {{1.5f, 0, 1, 1}, {0, 1, 0, 1}},
        // Zero size: the whole texture (7 visible pixels).
        {{0, 0, 0, 0}, {2 / 7.0f, 3 / 7.0f, 2 / 7.0f, (6 + faint) / 7}},
        // The part outside the texture is ignored.
        {{3, 0, 5, 1}, {1, 1, 1, 1}},
        // Nothing visible: white.
        {{0, 1, 1, 1}, Color::White()},
    };
    for (const Case& c : cases) {
        auto sprite = engine::Sprite::Create(texture, c.rect);
        ExpectNear(ImageEx::GetAverageColor(sprite.get()), c.expected,
                   "rect x " + std::to_string(c.rect.x) + " w " + std::to_string(c.rect.width));
    }

    EXPECT_EQ(ImageEx::GetAverageColor(static_cast<const engine::Sprite*>(nullptr)), Color::White());
    EXPECT_EQ(ImageEx::GetAverageColor(engine::Sprite::Create(nullptr).get()), Color::White());
    // A render texture offers no pixels to average here, so the fallback is white again.
    auto gpuOnly = std::make_shared<engine::RenderTexture>(4, 4);
    EXPECT_EQ(ImageEx::GetAverageColor(engine::Sprite::Create(gpuOnly).get()), Color::White());
}

TEST_F(SceneUtilsUiTest, ProgressBarScalesItsFullWidth) {
    RectTransform* bar = Rect("Bar", Panel());
    bar->SetSizeDelta({200, 20});
    auto* progress = bar->gameObject()->AddComponent<UIProgressBar>();
    // -1 marks that the full width has not been captured yet; the first Set that finds a usable
    // width stores it.
    EXPECT_EQ(progress->initwidth, -1);

    struct Step {
        float value, max, width;
    };
    // The steps run on one bar, so order matters: {5, 0} expects the 100 left by the step before
    // it, as a zero max leaves the width alone. A tiny max of 1e-9 is still a valid divisor and
    // gives the full 200.
    const Step steps[] = {{30, 60, 100}, {5, 0, 100},  {90, 60, 200},
                          {-10, 60, 0},  {15, 60, 50}, {1e-9f, 1e-9f, 200}};
    for (const Step& s : steps) {
        progress->Set(s.value, s.max);
        EXPECT_FLOAT_EQ(bar->rect().width, s.width) << s.value << "/" << s.max;
        // The full width must stay at its first value. Were it read again after the step that
        // shrinks the bar to 0, 15/60 could not bring it back to 200 / 4 = 50.
        EXPECT_EQ(progress->initwidth, 200);
    }

    // Along stretched anchors the size delta absorbs the anchors' extent.
    RectTransform* stretched = Rect("Stretched", Panel());
    stretched->SetAnchors({0, 0}, {0.5f, 1});
    stretched->SetSizeDelta({0, 0});
    auto* half = stretched->gameObject()->AddComponent<UIProgressBar>();
    half->Set(1, 5);
    // Half of the 400-wide panel is 200, and 1/5 of that is 40; the size delta is then 40 - 200 =
    // -160.
    EXPECT_FLOAT_EQ(stretched->rect().width, 40);
    EXPECT_FLOAT_EQ(stretched->sizeDelta().x, -160);
    EXPECT_EQ(half->initwidth, 200);

    // No width to scale, or no rectangle: nothing happens.
    RectTransform* flat = Rect("Flat", Panel());
    flat->SetSizeDelta({0, 10});
    auto* none = flat->gameObject()->AddComponent<UIProgressBar>();
    none->Set(1, 2);
    EXPECT_EQ(flat->rect().width, 0);
    auto* plain = Object::Create("Plain")->AddComponent<UIProgressBar>();
    plain->Set(1, 2);
    // With no rectangle there is nothing to measure, so the -1 marker stays.
    EXPECT_EQ(plain->initwidth, -1);
}

TEST_F(SceneUtilsUiTest, InspectorAttributesHoldTheirArguments) {
    InspectorButtonAttribute one("Reset", "DoReset");
    EXPECT_TRUE(one.hideProperty);
    EXPECT_EQ(one.buttonWidth, -1);
    EXPECT_EQ(one.buttonNames, (std::vector<std::string>{"Reset"}));
    // An optional width comes first, then pairs of label and method name, then an optional flag
    // for hiding the property. Labels and methods go into two lists where equal indices belong
    // together.
    InspectorButtonAttribute three(80, "A", "DoA", "B", "DoB", "C", "DoC", false);
    EXPECT_FALSE(three.hideProperty);
    EXPECT_EQ(three.buttonWidth, 80);
    EXPECT_EQ(three.buttonNames, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(three.methodNames, (std::vector<std::string>{"DoA", "DoB", "DoC"}));
    InspectorButtonAttribute four(60, "A", "DoA", "B", "DoB", "C", "DoC", "D", "DoD");
    EXPECT_EQ(four.methodNames.size(), 4u);
    EXPECT_TRUE(four.hideProperty);

    VectorLabelsAttribute labels("Min", "Max");
    // Labels that are not given keep their axis letters, here Z and W.
    EXPECT_EQ(labels.Labels, (std::array<std::string, 4>{"Min", "Max", "Z", "W"}));
    EXPECT_EQ(TypeValueTypesAttribute({"Gem", "Coin"}).Items, (std::vector<std::string>{"Gem", "Coin"}));
}

TEST_F(SceneUtilsUiTest, TypeValueIsARecordOfTwoTexts) {
    TypeValue price{"Gem", "25"};
    // The text is compared whole, so the key order, type before value, is part of what is checked.
    EXPECT_EQ(engine::ToJsonText(price), R"({"type":"Gem","value":"25"})");
    TypeValue read;
    // A key absent from the JSON is no error: the read succeeds and `type` keeps its empty
    // default.
    ASSERT_TRUE(engine::FromJsonText(R"({"value":"3"})", read).ok);
    EXPECT_EQ(read, (TypeValue{"", "3"}));
}

}  // namespace
}  // namespace Tavrik
