/*
 * Drives button, toggle, input field, scroll view and image widgets as a player would, and checks
 * what they report and draw. Tests queue pointer, key and text events through Input, then run
 * frames, because the reaction to queued input shows only once a frame has handled it. Many
 * setters are instead checked straight after the call. Points are canvas units around the screen's
 * centre, shifted to pixels by Screen(), so (0, 0) is the middle of a widget placed at the origin.
 * Hover, selection and text carry over between steps, so the order inside a test matters.
 */
#include "UiFixture.h"

#include <cmath>

using namespace engine;

class Widgets : public UiTest {
protected:
    void SetUp() override {
        // The base class resets the scene, so it has to run before the event system and canvas are
        // created; the other way round they would be wiped.
        UiTest::SetUp();
        MakeEventSystem();
        canvas = MakeCanvas();
    }
    // Queues press and release at one canvas point and lets a single frame handle both. The
    // pointer stays there afterwards, so the next step starts with the mouse hovering over p.
    void Click(Vector2 p) {
        Input::InjectPointerDown(Input::kMousePointerId, Screen(p));
        Input::InjectPointerUp(Input::kMousePointerId, Screen(p));
        Frames();
    }
    Canvas* canvas = nullptr;
};

TEST_F(Widgets, ButtonClicksOnlyWhileInteractableAndTintsItsGraphic) {
    auto* image = MakeImage("Button", canvas->transform(), {0, 0}, {100, 40});
    auto* button = image->gameObject()->AddComponent<Button>();
    int clicks = 0;
    button->onClick.Add([&] { ++clicks; });
    // The button took the image on its own object as the graphic to tint; nothing here assigned
    // it.
    EXPECT_EQ(button->targetGraphic.Get(), image);

    Click({0, 0});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->canvasRendererColor(), button->colors.highlightedColor);  // the mouse is still over it
    // (300, 300) is outside the 100 × 40 button, so hover ends and the selection left by the click
    // shows through. Hover therefore outranks selection in the tint.
    Input::InjectMouseMove(Screen({300, 300}));
    Frames();
    EXPECT_EQ(image->canvasRendererColor(), button->colors.selectedColor);  // clicked: selected
    EventSystem::current()->SetSelectedGameObject(nullptr);
    Frames();
    EXPECT_EQ(image->canvasRendererColor(), button->colors.normalColor);

    button->SetInteractable(false);
    Click({0, 0});
    EXPECT_EQ(clicks, 1);
    // The click left the mouse over the button, yet the disabled colour wins over the highlight.
    EXPECT_EQ(image->canvasRendererColor(), button->colors.disabledColor);

    button->interactable = true;
    auto* group = image->gameObject()->AddComponent<CanvasGroup>();
    group->interactable = false;  // a group can take interaction away too
    Click({0, 0});
    EXPECT_EQ(clicks, 1);
    // The button's own flag is true again, so this false comes from the group alone: both must
    // allow interaction.
    EXPECT_FALSE(button->IsInteractable());
    group->interactable = true;
    // Press() clicks without a pointer or a frame, but it follows the group being switched back
    // on, since the count must go up here.
    button->Press();
    EXPECT_EQ(clicks, 2);

    // Held down under the pointer: pressed colour.
    Input::InjectPointerDown(Input::kMousePointerId, Screen({0, 0}));
    // No release is queued, so after this frame the button is still held. The fixture's TearDown
    // resets the input.
    Frames();
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(image->canvasRendererColor(), button->colors.pressedColor);
}

TEST_F(Widgets, ToggleSetsWithAndWithoutNotifyingAndClicksFlipIt) {
    auto* background = MakeImage("Toggle", canvas->transform(), {0, 0}, {40, 40});
    auto* check = MakeImage("Check", background->transform(), {0, 0}, {30, 30});
    auto* toggle = background->gameObject()->AddComponent<Toggle>();
    toggle->graphic = check;
    std::vector<bool> heard;
    toggle->onValueChanged.Add([&](bool v) { heard.push_back(v); });

    // One call on the toggle and the whole event history expected after it, not just the events of
    // that step.
    struct Step {
        const char* what;
        bool value, notify;
        std::vector<bool> heard;
    };
    // The steps build on each other, starting from a toggle that is on. The history grows from {}
    // to {false} at the second step, stays there through both silent changes, and ends as {false,
    // true}.
    const Step steps[] = {
        {"same value: no event", true, true, {}},      {"off with notify", false, true, {false}},
        {"on without notify", true, false, {false}},   {"off without notify", false, false, {false}},
        {"on with notify", true, true, {false, true}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.notify) toggle->SetIsOn(s.value);
        else toggle->SetIsOnWithoutNotify(s.value);
        EXPECT_EQ(toggle->isOn(), s.value);
        EXPECT_EQ(heard, s.heard);
        // The check mark is shown and hidden through its alpha, and silent changes must move it as
        // well. No frame runs in between, so the new alpha has to be in place when the setter
        // returns.
        EXPECT_FLOAT_EQ(check->canvasRendererColor().a, s.value ? 1.0f : 0.0f);
    }
    Click({0, 0});  // on the check mark: the toggle above hears it
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(heard.back(), false);
    Click({0, 0});
    EXPECT_TRUE(toggle->isOn());
    // Two events from the steps plus one for each of the two clicks.
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(Widgets, InputFieldEditsTypedTextAndReportsTheEndOfEditing) {
    auto* box = MakeImage("Field", canvas->transform(), {0, 0}, {300, 40});
    auto* label = MakeRect("Label", box->transform(), {0, 0}, {280, 30})->gameObject()->AddComponent<Text>();
    auto* hint = MakeRect("Hint", box->transform(), {0, 0}, {280, 30})->gameObject()->AddComponent<Text>();
    hint->text = "Type a command";
    auto* field = box->gameObject()->AddComponent<InputField>();
    field->textComponent = label;
    field->placeholder = hint;
    field->characterLimit = 5;
    // The listeners are added after this call, so the lists below start out empty whatever it
    // does.
    field->SetTextWithoutNotify("");
    std::vector<std::string> changes, ends;
    field->onValueChanged.Add([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.Add([&](const std::string& s) { ends.push_back(s); });
    EXPECT_TRUE(hint->enabled());

    Input::InjectText("héllo");  // not focused: ignored
    Frames();
    EXPECT_EQ(field->text(), "");

    Click({0, 0});
    EXPECT_TRUE(field->isFocused());
    // The limit counts characters, not bytes: "héllo" is five characters but six bytes in UTF-8,
    // and the é must survive the cut whole.
    Input::InjectText("héllo world");
    Frames();
    EXPECT_EQ(field->text(), "héllo");  // cut at 5 characters
    EXPECT_EQ(label->text, "héllo");
    EXPECT_FALSE(hint->enabled());
    Input::InjectKeyDown(KeyCode::Backspace);
    Frames();
    Input::InjectKeyUp(KeyCode::Backspace);
    // The Backspace release and the Return press share a frame. Return ends the edit and takes the
    // focus away.
    Input::InjectKeyDown(KeyCode::Return);
    Frames();
    EXPECT_EQ(field->text(), "héll");
    EXPECT_FALSE(field->isFocused());
    // Text arriving in one frame is reported as one change, not one per character, and the text
    // typed before the field had focus left no entry.
    EXPECT_EQ(changes, (std::vector<std::string>{"héllo", "héll"}));
    EXPECT_EQ(ends, std::vector<std::string>{"héll"});

    // Escape ends editing and restores the text it began with.
    Input::InjectKeyUp(KeyCode::Return);
    // Starts a second edit from "héll", which is the text Escape has to bring back. The typed x
    // lands at the end and just fits the limit of five.
    Click({0, 0});
    Input::InjectText("x");
    Frames();
    EXPECT_EQ(field->text(), "héllx");
    Input::InjectKeyDown(KeyCode::Escape);
    Frames();
    EXPECT_EQ(field->text(), "héll");
    // Cancelling still reports an end of editing, with the restored text rather than the typed
    // one.
    EXPECT_EQ(ends.back(), "héll");

    // Selecting something else ends editing too; number fields keep only what a number may hold.
    field->characterLimit = 0;
    field->contentType = InputContentType::IntegerNumber;
    // The leading minus and the digits stay; the letter and the second minus are dropped. The
    // limit of 0 set above does not shorten the result.
    field->SetText("-12a3-");
    EXPECT_EQ(field->text(), "-123");
    Click({0, 0});
    EXPECT_TRUE(field->isFocused());
    Click({500, 300});  // nothing there: the selection clears
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends.back(), "-123");
}

TEST_F(Widgets, ScrollRectNormalisedPositionDragAndClamp) {
    auto* view = MakeImage("Scroll", canvas->transform(), {0, 0}, {200, 100});
    view->gameObject()->AddComponent<RectMask2D>();
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    // Content anchored to the top, 400 high: 300 hidden below the view.
    RectTransform* content =
        MakeRect("Content", view->transform(), {0, 0}, {0, 400}, {0, 1}, {1, 1}, {0.5f, 1});
    scroll->content = content;
    scroll->horizontal = false;
    scroll->movementType = MovementType::Clamped;
    scroll->inertia = false;
    std::vector<Vector2> heard;
    scroll->onValueChanged.Add([&](Vector2 v) { heard.push_back(v); });

    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);  // top shown
    scroll->SetVerticalNormalizedPosition(0);
    // Content 400 high in a view 100 high can travel 300. The offset is (1 - position) × 300, so
    // position 0 gives 300 and 0.5 gives 150.
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 300);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 150);
    Frames();
    ASSERT_FALSE(heard.empty());
    EXPECT_FLOAT_EQ(heard.back().y, 0.5f);

    // Dragging moves the content 1:1 on an unscaled overlay, counted from where the drag began
    // (20 px up, past the threshold).
    auto* item = MakeImage("Item", content, {0, -200}, {100, 30});
    (void)item;
    Input::InjectPointerDown(Input::kMousePointerId, Screen({0, 0}));
    Frames();
    // This move starts the drag, and its 20 units are not applied to the content. It gets a frame
    // of its own so that the next move is measured from here: 60 - 20 = 40.
    Input::InjectPointerMove(Input::kMousePointerId, Screen({0, 20}));
    Frames();
    Input::InjectPointerMove(Input::kMousePointerId, Screen({0, 60}));
    Frames();
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 150 + 40);
    // Clamped: dragging far past the end stops at the bottom.
    Input::InjectPointerMove(Input::kMousePointerId, Screen({0, 400}));
    Input::InjectPointerUp(Input::kMousePointerId, Screen({0, 400}));
    Frames();
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 300);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);

    // Elastic: overshoots while dragged, springs back after.
    scroll->movementType = MovementType::Elastic;
    Input::InjectPointerDown(Input::kMousePointerId, Screen({0, 0}));
    Frames();
    Input::InjectPointerMove(Input::kMousePointerId, Screen({0, 20}));
    Input::InjectPointerMove(Input::kMousePointerId, Screen({0, 100}));
    Frames();
    // The content was already at its end, 300, so whatever is added here is overshoot.
    float overshoot = content->anchoredPosition().y;
    EXPECT_GT(overshoot, 300);
    EXPECT_LT(overshoot, 400);  // rubber band: less than the pointer moved
    Input::InjectPointerUp(Input::kMousePointerId, Screen({0, 100}));
    // Gives the spring time to settle; inertia is off, so only the elastic return moves the
    // content.
    Frames(120);
    EXPECT_NEAR(content->anchoredPosition().y, 300, 0.5f);
}

namespace {
// Adds up triangle areas as half the absolute cross product of two edges: (0, 0), (200, 0), (0,
// 200) gives 20000. Winding does not matter, but overlapping triangles count twice, so a mesh that
// draws a part twice shows up as too large.
float MeshArea(const UiMesh& m) {
    float area = 0;
    // Written as i + 2 < size so that an empty index list does not wrap below zero.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                c = m.vertices[m.indices[i + 2]].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return area;
}
}  // namespace

TEST_F(Widgets, FilledImagesCoverTheFilledShareOfTheRectangle) {
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        float share;
    };
    // The radial amounts stop at angles where a square's symmetry makes the covered area equal the
    // amount. An eighth of a turn, for example, covers a triangle of 100 × 100 / 2 = 5000, which
    // is 0.125 of 40000. Other angles would need a share of their own.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.3f, 0.3f},  {FillMethod::Vertical, 1, 0.75f, 0.75f},
        {FillMethod::Radial360, 2, 0.25f, 0.25f}, {FillMethod::Radial360, 0, 0.5f, 0.5f},
        {FillMethod::Radial360, 1, 1.0f, 1.0f},   {FillMethod::Radial360, 3, 0.125f, 0.125f},
        {FillMethod::Radial180, 0, 0.5f, 0.5f},   {FillMethod::Radial90, 0, 0.5f, 0.5f},
        {FillMethod::Radial90, 2, 1.0f, 1.0f},    {FillMethod::Radial360, 0, 0.0f, 0.0f},
        {FillMethod::Horizontal, 0, 7.0f, 1.0f},  // amounts are clamped
    };
    auto* image = MakeImage("Bar", canvas->transform(), {0, 0}, {200, 200});
    image->type = ImageType::Filled;
    for (bool clockwise : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.method) << " origin " << c.origin << " amount "
                                            << c.amount << " clockwise " << clockwise);
            image->fillMethod = c.method;
            image->fillOrigin = c.origin;
            image->fillAmount = c.amount;
            image->fillClockwise = clockwise;
            const UiMesh& mesh = image->GetMesh();
            EXPECT_NEAR(MeshArea(mesh), c.share * 200 * 200, 1.0f);
            // Vertices are relative to the centred pivot, so a 200 wide image spans -100 to 100;
            // the small margin allows for rounding.
            for (const UIVertex& v : mesh.vertices) {
                EXPECT_GE(v.position.x, -100.001f);
                EXPECT_LE(v.position.x, 100.001f);
                EXPECT_GE(v.position.y, -100.001f);
                EXPECT_LE(v.position.y, 100.001f);
            }
        }
    // Horizontal from the right keeps the right part.
    image->fillMethod = FillMethod::Horizontal;
    image->fillOrigin = 1;
    image->fillAmount = 0.25f;
    float minX = 1e9f;
    for (const UIVertex& v : image->GetMesh().vertices)
        minX = std::min(minX, v.position.x);
    // The right quarter starts at 100 - 0.25 × 200 = 50. A mesh without vertices would leave the
    // huge start value and fail here.
    EXPECT_FLOAT_EQ(minX, 50);

    // Sliced: nine parts, the middle one optional.
    image->type = ImageType::Sliced;
    EXPECT_EQ(image->GetMesh().vertexCount(), 4);  // no sprite border: only the middle has area
}
