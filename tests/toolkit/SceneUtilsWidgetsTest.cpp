/*
 * Runs the button, text and event system helpers on live UI components in a headless scene. The
 * widget tests change a component through a helper and read it back, while the pointer tests
 * inject mouse input, begin a frame so that it takes effect, and then ask for pointer data, which
 * includes a raycast into the UI. Scene and input are global, so the fixture resets both around
 * each test.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "toolkit/ButtonEx.h"
#include "toolkit/EventSystemEx.h"
#include "toolkit/ImageEx.h"

namespace Tavrik {
namespace {

using engine::Object;
using engine::Vector2;

// Input is reset along with the scene, so a mouse position injected by one test does not reach the
// next.
class SceneUtilsWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine::Instance().Init({.headless = true});
        engine::Scene::Current().Reset();
        engine::Input::Reset();
    }
    void TearDown() override {
        engine::Input::Reset();
        engine::Scene::Current().Reset();
    }

    static engine::Button* MakeButton() {
        Object* o = engine::CreateUIObject("Button");
        o->AddComponent<engine::Image>();
        return o->AddComponent<engine::Button>();
    }
    // Injected movement is read through the frame's input state, so a frame has to begin before
    // the new position is queried.
    static void MoveMouse(Vector2 to) {
        engine::Input::InjectMouseMove(to);
        engine::Input::BeginFrame();
    }
};

TEST_F(SceneUtilsWidgetsTest, SetInteractableFadesAnAddedOrExistingCanvasGroup) {
    engine::Button* button = MakeButton();
    // The two alphas differ from each other and from full opacity, so each check below shows which
    // colour the value was taken from.
    button->colors.normalColor.a = 0.9f;
    button->colors.disabledColor.a = 0.4f;
    // Makes sure the group found afterwards was added by the helper.
    ASSERT_EQ(button->GetComponent<engine::CanvasGroup>(), nullptr);

    EXPECT_EQ(ButtonEx::SetInteractable(button, false), button);
    auto* group = button->GetComponent<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_FLOAT_EQ(group->alpha, 0.4f);
    EXPECT_FALSE(button->interactable);
    EXPECT_FALSE(button->IsInteractable());

    ButtonEx::SetInteractable(button, true);
    std::vector<engine::CanvasGroup*> groups;
    button->gameObject()->GetComponents(groups);
    // Enabling again must reuse the group; a second one on the same object would fade the button
    // twice.
    EXPECT_EQ(groups, (std::vector<engine::CanvasGroup*>{group}));
    EXPECT_FLOAT_EQ(group->alpha, 0.9f);
    EXPECT_TRUE(button->IsInteractable());

    EXPECT_EQ(ButtonEx::SetInteractable(nullptr, true), nullptr);
}

TEST_F(SceneUtilsWidgetsTest, SetTextFillsTheFirstActiveTextOnOrBelowTheButton) {
    engine::Button* button = MakeButton();
    Object* hidden = engine::CreateUIObject("Hidden", button->transform());
    auto* hiddenLabel = hidden->AddComponent<engine::Text>();
    // The inactive label is the first child, so a search that ignored the active state would fill
    // it instead.
    hidden->SetActive(false);
    Object* holder = engine::CreateUIObject("Holder", button->transform());
    auto* label = engine::CreateUIObject("Label", holder->transform())->AddComponent<engine::Text>();
    auto* second = engine::CreateUIObject("Second", button->transform())->AddComponent<engine::Text>();

    EXPECT_EQ(ButtonEx::SetText(button, "Play"), button);
    // The search goes depth first: the label inside Holder is reached before Second, although
    // Second sits closer to the button.
    EXPECT_EQ(label->text, "Play");
    EXPECT_EQ(hiddenLabel->text, "");
    EXPECT_EQ(second->text, "");

    // A text on the button itself comes first.
    auto* own = button->gameObject()->AddComponent<engine::Text>();
    ButtonEx::SetText(button, "Again");
    EXPECT_EQ(own->text, "Again");
    EXPECT_EQ(label->text, "Play");

    engine::Button* bare = MakeButton();
    // Having no text to fill is not a failure, so the button still comes back for chaining.
    EXPECT_EQ(ButtonEx::SetText(bare, "Nothing to fill"), bare);
    EXPECT_EQ(ButtonEx::SetText(nullptr, "x"), nullptr);
}

TEST_F(SceneUtilsWidgetsTest, TextsTakeAlphaLikeImages) {
    auto* text = engine::CreateUIObject("Label")->AddComponent<engine::Text>();
    text->color = {1, 0, 0, 1};
    EXPECT_EQ(ImageEx::SetColorAlpha(text, 0.5f), text);
    EXPECT_EQ(text->color, engine::Color(1, 0, 0, 0.5f));
}

TEST_F(SceneUtilsWidgetsTest, PointerDataFollowsThePrimaryPointerAndHitsTheUi) {
    Object* canvasObject = engine::CreateUIObject("Canvas");
    canvasObject->AddComponent<engine::Canvas>();
    Object* icon = engine::CreateUIObject("Icon", canvasObject->transform());
    icon->AddComponent<engine::Image>();  // 100 x 100 in the middle of the screen
    auto* system = Object::Create("EventSystem")->AddComponent<engine::EventSystem>();
    // No frame loop runs in this test, so the canvas is updated by hand before anything is
    // raycast.
    engine::Canvas::ForceUpdateCanvases();
    const Vector2 centre{engine::Screen::width() / 2.0f, engine::Screen::height() / 2.0f};

    MoveMouse(centre);
    engine::Input::InjectScroll({0, 2});
    engine::Input::BeginFrame();
    auto data = EventSystemEx::GetTouchPointerEventData(system);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->eventSystem, system);
    EXPECT_EQ(data->position, centre);
    // Fresh data starts at (0, 0), so its first delta equals the position. The extra frame begun
    // for the scroll does not clear it, because movement is measured against the data's stored
    // position and not per frame.
    EXPECT_EQ(data->delta, centre);
    EXPECT_EQ(data->scrollDelta, Vector2(0, 2));
    EXPECT_EQ(data->button, engine::PointerButton::Left);
    EXPECT_EQ(data->pointerCurrentRaycast.gameObject.Get(), icon);

    // Reused: the used flag is reset, movement is measured from the last position, and a miss
    // clears the current raycast.
    data->Use();
    // The icon reaches 50 units from the centre, so this offset of (200, -100) misses it.
    MoveMouse(centre + Vector2(200, -100));
    auto again = EventSystemEx::GetEventData(system, data);
    EXPECT_EQ(again, data);
    EXPECT_FALSE(again->used);
    EXPECT_EQ(again->delta, Vector2(200, -100));
    EXPECT_FALSE(again->pointerCurrentRaycast.isValid());

    // Without an event system the whole UI is raycast all the same.
    MoveMouse(centre + Vector2(10, 10));
    // Leaving out the data argument creates a new object; the offset of (10, 10) is still inside
    // the icon.
    auto free = EventSystemEx::GetTouchPointerEventData(nullptr);
    EXPECT_EQ(free->pointerCurrentRaycast.gameObject.Get(), icon);
}

TEST_F(SceneUtilsWidgetsTest, LockedCursorReportsMinusOneAndNoMovement) {
    MoveMouse({300, 200});
    // Records (300, 200) first, so that a delta computed naively against the locked position would
    // show up as (-301, -201).
    auto data = EventSystemEx::GetTouchPointerEventData(nullptr);
    engine::Cursor::SetLockState(engine::CursorLockMode::Locked);
    MoveMouse({350, 250});
    // The data passed in is updated in place, so the return value can be ignored.
    EventSystemEx::GetTouchPointerEventData(nullptr, data);
    EXPECT_EQ(data->position, Vector2(-1, -1));
    EXPECT_EQ(data->delta, Vector2(0, 0));
}

TEST_F(SceneUtilsWidgetsTest, FindFirstRaycastSkipsDestroyedObjects) {
    Object* gone = Object::Create("Gone");
    Object* kept = Object::Create("Kept");
    std::vector<engine::RaycastResult> results(3);
    results[0].gameObject = gone;
    results[1].gameObject = kept;
    // The depth shows that the whole result is returned and not just its object.
    results[1].depth = 7;
    results[2].gameObject = gone;
    // Destroyed only after the results refer to it, which leaves entries whose object is gone, as
    // when a handler destroys something between raycast and use.
    engine::Destroy(gone);
    engine::RaycastResult first = EventSystemEx::FindFirstRaycast(results);
    EXPECT_EQ(first.gameObject.Get(), kept);
    EXPECT_EQ(first.depth, 7);
    // When no entry has a live object, or the list is empty, the answer is an invalid result, so
    // callers test isValid() before using it.
    EXPECT_FALSE(EventSystemEx::FindFirstRaycast({results[0]}).isValid());
    EXPECT_FALSE(EventSystemEx::FindFirstRaycast({}).isValid());
}

}  // namespace
}  // namespace Tavrik
