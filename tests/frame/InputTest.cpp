/*
 * Injects touches, keys and gamepad states and checks what reaches the InputManager records that
 * game code polls. Most tests build a widget from a JSON template at the screen centre, inject
 * events, step frames and then read the widget and its record. Injected events are seen when a
 * frame runs, so a check of their effect comes after a call to Frames. The records are static and
 * outlive the widgets, which is why pointers are lifted or the input is reset between uses.
 */
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransform.h"
#include "frame/InputScreenButton.h"
#include "frame/InputScreenJoystick.h"
#include "frame/InputScreenSteering.h"
#include "frame/UiPlayerControllerBase.h"

using namespace engine;
using namespace Tavrik;

namespace {
// Records what game code polling a record sees in each frame's Update.
struct ButtonProbe : Component {
    // Must be set before the first frame runs, because Update reads through it without a check.
    const InputManager::Button* record = nullptr;
    std::vector<InputManager::Button> seen;
    // Stores a copy, so each frame's flags stay readable after the record has moved on. There is
    // one entry per frame.
    void Update() override { seen.push_back(*record); }
};

constexpr Vector2 kCentre{640, 360};  // the screen centre: where widgets sit in these tests

// Sets up the event system and the canvas that touches need to find a widget.
class InputTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A finger or key left down by another test would otherwise act in this one.
        Input::Reset();
        Object* es = Object::Create("EventSystem");
        es->AddComponent<EventSystem>();
        canvas_ = CreateUIObject("Canvas");
        canvas_->AddComponent<Canvas>();
        // Brings the layout up to date at once, so that tests can inject a touch without running a
        // frame first.
        Canvas::ForceUpdateCanvases();
    }
    void TearDown() override {
        Input::Reset();
        FrameTest::TearDown();
    }
    // A widget from a template written here, under the overlay canvas at the screen centre.
    Object* Widget(const std::string& name, const std::string& json) {
        // The template is written as an asset and loaded by the same path, so the widget is built
        // from JSON the way a shipped one would be.
        WriteAsset("Widgets/" + name, json);
        Object* tmpl = Resources::LoadTemplate("Widgets/" + name);
        // Records a failure but does not stop the test, so a bad template still reaches
        // Instantiate.
        EXPECT_NE(tmpl, nullptr);
        Object* o = Instantiate(tmpl, canvas_->transform(), false);
        Canvas::ForceUpdateCanvases();
        return o;
    }
    // The members are raw JSON spliced into the InputScreenJoystick component; an empty string
    // leaves its defaults and adds no comma. The 600 by 600 image of the parent takes the touches,
    // since Base and Stick have raycastTarget off and can't get in the way.
    Object* Joystick(const std::string& members) {
        static int made = 0;  // templates are cached by path: one path per variant
        return Widget(
            "Joystick" + std::to_string(++made),
            R"({"template": {"name": "Joystick", "transform": {"type": "RectTransform", "sizeDelta": [600, 600]},
            "components": [{"component": "Image"}, {"component": "InputScreenJoystick", "JoystickBase": "Base", "Stick": "Stick")" +
                (members.empty() ? "" : ", " + members) + R"(}],
            "children": [{"name": "Base", "transform": {"type": "RectTransform"}, "components": [{"component": "Image", "raycastTarget": false}]},
                         {"name": "Stick", "transform": {"type": "RectTransform", "sizeDelta": [40, 40]}, "components": [{"component": "Image", "raycastTarget": false}]}]}})");
    }
    // The child must exist: the result of Find is used without a check.
    static Vector2 Anchored(Object* o, const char* child) {
        return GetRectTransform(o->transform()->Find(child)->gameObject())->anchoredPosition();
    }
    Object* canvas_ = nullptr;
};
}  // namespace

PEL_REGISTER_TYPE(ButtonProbe, "Test.ButtonProbe");

// Looks at the record from two sides. The probe copies it during Update, as game code would see
// it, while the test reads it after the frame, when the one-frame flags may already be cleared.
TEST_F(InputTest, ButtonRecordsThroughAPressAndARelease) {
    Object* w = Widget("Jump", R"({"template": {"name": "Jump", "transform": {"type": "RectTransform"},
        "components": [{"component": "Image"}, {"component": "InputScreenButton", "type": "Fire",
                        "normalImage": "Normal", "pressImage": "Pressed", "disabledImage": "Disabled"}],
        "children": [{"name": "Normal"}, {"name": "Pressed"}, {"name": "Disabled"}]}})");
    auto* button = w->GetComponent<InputScreenButton>();
    // The type named in the template has been turned into a pointer to the static record by the
    // time the widget exists.
    ASSERT_EQ(button->button, &InputManager::Fire);
    EXPECT_TRUE(button->normalImage->activeSelf());
    EXPECT_FALSE(button->pressImage->activeSelf());
    EXPECT_FALSE(button->disabledImage->activeSelf());
    auto* probe = Object::Create("Probe")->AddComponent<ButtonProbe>();
    probe->record = &InputManager::Fire;

    // Pressed and released inside one frame: up in that frame, never held.
    Input::InjectPointerDown(0, kCentre);
    Input::InjectPointerUp(0, kCentre);
    Frames(2);
    // One copy per frame, so index 0 is the frame of the press and index 1 the one after it.
    ASSERT_EQ(probe->seen.size(), 2u);
    EXPECT_TRUE(probe->seen[0].isPointerUp);
    EXPECT_FALSE(probe->seen[0].isPointerHold);
    EXPECT_FALSE(probe->seen[1].isPointerUp);  // cleared by the after-frame step

    // Held for half a second.
    probe->seen.clear();
    Input::InjectPointerDown(0, kCentre);
    Frames(30);  // the press frame counts: 30 frames are half a second
    // A click is reported in the press frame alone; from the next frame on the button counts as
    // held.
    EXPECT_TRUE(probe->seen[0].isPointerClick());
    EXPECT_FALSE(probe->seen[1].isPointerClick());
    EXPECT_TRUE(probe->seen[1].isPointerHold);
    EXPECT_TRUE(button->pressImage->activeSelf());
    // 30 frames of 1/60 s make 0.5 s.
    EXPECT_NEAR(InputManager::Fire.pressTime, 0.5f, 1e-3f);
    Input::InjectPointerUp(0, kCentre);
    Frames(1);
    // The up flag is read from the probe's copy, taken while the frame was running, since the
    // after-frame step clears it in the record.
    EXPECT_TRUE(probe->seen.back().isPointerUp);
    EXPECT_EQ(InputManager::Fire.pressTime, 0.0f);
    EXPECT_FALSE(button->pressImage->activeSelf());

    // Not intractable: presses are ignored, the disabled look shows.
    button->intractable = false;
    Input::InjectPointerDown(0, kCentre);
    Frames(2);
    EXPECT_FALSE(InputManager::Fire.isPointerDown);
    EXPECT_TRUE(button->disabledImage->activeSelf());
    EXPECT_FALSE(button->normalImage->activeSelf());
    EXPECT_FALSE(button->pressImage->activeSelf());
    // Lifts the finger so that the pointer doesn't stay down at the end of the test.
    Input::InjectPointerUp(0, kCentre);
    Frames(1);
}

TEST_F(InputTest, ButtonTypesSelectTheirRecords) {
    // The position in the list is the type's number: 0 is Jump and 7 is Horn.
    InputManager::Button* expected[] = {&InputManager::Jump,  &InputManager::Fire,  &InputManager::Accelerate,
                                        &InputManager::Boost, &InputManager::Break, &InputManager::Left,
                                        &InputManager::Right, &InputManager::Horn};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(InputManager::ButtonOfType(t), expected[t]) << t;
    // The first number past each end of the range gives null instead of a record.
    EXPECT_EQ(InputManager::ButtonOfType(8), nullptr);
    EXPECT_EQ(InputManager::ButtonOfType(-1), nullptr);
    // A type outside the list (templates refuse one; code can still set it).
    Object* tmpl = Object::CreateTemplate("Odd", &TypeOf<RectTransform>());
    tmpl->AddComponent<Image>();
    auto* t = tmpl->AddComponent<InputScreenButton>();
    // 9 lies outside the eight types, so the widget ends up without a record.
    t->type = static_cast<InputScreenButton::Type>(9);
    Object* pressed = Object::CreateTemplate("P", &TypeOf<RectTransform>());
    // Being a child of the template, the pressed look is copied along with it.
    pressed->transform()->SetParent(tmpl->transform(), false);
    t->pressImage = pressed;
    Object* w = Instantiate(tmpl, canvas_->transform(), false);
    Canvas::ForceUpdateCanvases();
    auto* odd = w->GetComponent<InputScreenButton>();
    // With no record to write to, a press must still be handled without reading through the null
    // pointer.
    EXPECT_EQ(odd->button, nullptr);
    Input::InjectPointerDown(0, kCentre);
    Frames(1);
    EXPECT_TRUE(odd->pressImage->activeSelf());  // the looks still follow the finger
    Input::InjectPointerUp(0, kCentre);
    Frames(1);
    EXPECT_FALSE(odd->pressImage->activeSelf());
}

// Each case presses, drags, checks and releases on a joystick of its own. Both press and drag are
// offsets from the widget's centre, so the drag is where the finger ends up and not a distance
// from the press.
TEST_F(InputTest, JoystickReadings) {
    struct Case {
        const char* name;
        std::string members;
        Vector2 press;  // offsets from the widget's centre
        Vector2 drag;
        Vector2 stick;  // expected anchored positions after the drag
        Vector2 base;
        Vector2 value;  // (horizontal, vertical)
    };
    // The value is the stick's offset from the base divided by the range, which is 50 unless a
    // case sets it. Dragging to 100 pulls a movable base along to 50 and gives 1, while a fixed
    // base holds the stick at 50. The point (30, -40) is exactly 50 away, so the base stays and
    // the value is (0.6, -0.8). The square limits each axis alone: 80 becomes 50 and 30 stays,
    // giving (1, 0.6). After snapping to (60, 40), a drag to (70, 40) is 10 / 50 = 0.2.
    const Case cases[] = {
        {"circle follows the finger", "", {0, 0}, {100, 0}, {100, 0}, {50, 0}, {1, 0}},
        {"circle, base fixed", R"("MoveBase": false)", {0, 0}, {100, 0}, {50, 0}, {0, 0}, {1, 0}},
        {"circle inside the range", "", {0, 0}, {30, -40}, {30, -40}, {0, 0}, {0.6f, -0.8f}},
        {"square, base fixed",
         R"("shape": "Square", "MoveBase": false)",
         {0, 0},
         {80, 30},
         {50, 30},
         {0, 0},
         {1, 0.6f}},
        {"vertical only", R"("JoystickMoveAxis": "Vertical")", {0, 0}, {30, 20}, {0, 20}, {0, 0}, {0, 0.4f}},
        {"snaps to the touch", "", {60, 40}, {70, 40}, {70, 40}, {60, 40}, {0.2f, 0}},
        {"no snapping: the press is a drag",
         R"("SnapsToFinger": false)",
         {20, 0},
         {20, 10},
         {20, 10},
         {0, 0},
         {0.4f, 0.2f}},
        {"right hand",
         R"("hand": "Right", "MovementRange": 100)",
         {0, 0},
         {-50, 0},
         {-50, 0},
         {0, 0},
         {-0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object* j = Joystick(c.members);
        auto* js = j->GetComponent<InputScreenJoystick>();
        // Taken from the widget's own pointer, so the loop need not know which record a case's
        // hand selects.
        InputManager::Joystick& record = *js->joystick;
        Input::InjectPointerDown(0, kCentre + c.press);
        // A frame runs between the press and the move, so the press is checked, and the base
        // snapped if the case does so, before the drag.
        Frames(1);
        EXPECT_TRUE(record.isPointerDown);
        Input::InjectPointerMove(0, kCentre + c.drag);
        Frames(1);
        EXPECT_NEAR(Anchored(j, "Stick").x, c.stick.x, 1e-3f);
        EXPECT_NEAR(Anchored(j, "Stick").y, c.stick.y, 1e-3f);
        EXPECT_NEAR(Anchored(j, "Base").x, c.base.x, 1e-3f);
        EXPECT_NEAR(Anchored(j, "Base").y, c.base.y, 1e-3f);
        EXPECT_NEAR(record.horizontalValue, c.value.x, 1e-4f);
        EXPECT_NEAR(record.verticalValue, c.value.y, 1e-4f);
        Input::InjectPointerUp(0, kCentre + c.drag);
        Frames(1);
        // On release both graphics return to the centre, wherever the touch had taken them.
        EXPECT_EQ(Anchored(j, "Stick"), Vector2(0, 0));
        EXPECT_EQ(Anchored(j, "Base"), Vector2(0, 0));
        EXPECT_EQ(record.horizontalValue, 0.0f);  // released, not persistent
        EXPECT_EQ(record.verticalValue, 0.0f);
        EXPECT_FALSE(record.isPointerDown);
        // The next case puts its joystick at the same centre, so this one must not stay to catch
        // the touches, nor leave its values in the record.
        Destroy(j);
        pel::testing::ResetInput();
    }
}

// A drag of 25 in a range of 50 gives 0.5, and the value has to survive the release and the frames
// after it, while the graphics are hidden again.
TEST_F(InputTest, APersistentJoystickKeepsItsValuesAndHiddenGraphicsShowOnlyWhileTouched) {
    Object* j = Joystick(R"("persistent": true, "HideOnRelease": true)");
    Object* base = j->transform()->Find("Base")->gameObject();
    Object* stick = j->transform()->Find("Stick")->gameObject();
    EXPECT_FALSE(base->activeSelf());
    EXPECT_FALSE(stick->activeSelf());
    Input::InjectPointerDown(0, kCentre);
    Frames(1);
    EXPECT_TRUE(base->activeSelf());
    EXPECT_TRUE(stick->activeSelf());
    Input::InjectPointerMove(0, kCentre + Vector2(0, 25));
    Frames(1);
    Input::InjectPointerUp(0, kCentre + Vector2(0, 25));
    Frames(3);
    EXPECT_FALSE(base->activeSelf());
    EXPECT_NEAR(InputManager::JoystickLeft.verticalValue, 0.5f, 1e-4f);
    // The direction has length 1 however far the stick is pushed, and the vertical axis maps to z.
    EXPECT_EQ(InputManager::JoystickLeft.Direction3D(), Vector3(0, 0, 1));
}

// Works on a record of its own, without scene, widget or frames, as the directions depend on the
// two values alone.
TEST(InputRecords, JoystickDirections) {
    InputManager::Joystick j;
    j.horizontalValue = 0;
    j.verticalValue = 0;
    // A centred stick has no direction to normalize; the result is the zero vector.
    EXPECT_EQ(j.Direction3D(), Vector3(0, 0, 0));
    j.horizontalValue = 0.3f;
    j.verticalValue = 0.4f;
    // (0.3, 0.4) has length 0.5, and dividing by it gives (0.6, 0.8).
    EXPECT_NEAR(j.Direction3D().x, 0.6f, 1e-6f);
    EXPECT_NEAR(j.Direction3D().z, 0.8f, 1e-6f);
    struct Case {
        float h, v;
        Vector3 rounded;
    };
    // Each axis is rounded first and then limited to -1 to 1. Thus 0.5 and -0.5 go to 0, 1.4 to 1,
    // and -0.49 to 0, while 1.5 and -3 end at the limits 1 and -1.
    for (Case c : {Case{0.5f, -0.5f, {0, 0, -0}}, Case{1.4f, 0.6f, {1, 0, 1}}, Case{-1, 1, {-1, 0, 1}},
                   Case{1.5f, -0.49f, {1, 0, 0}}, Case{-3, 0.51f, {-1, 0, 1}}}) {
        j.horizontalValue = c.h;
        j.verticalValue = c.v;
        EXPECT_EQ(j.Direction3DRoundedClamped(), c.rounded) << c.h << ", " << c.v;
        // The result is also left in a static field, so each call overwrites that of the one
        // before, whichever joystick it was made on.
        EXPECT_EQ(InputManager::tmp3D, c.rounded);
    }
}

// relativeAngle is the turn of the latest drag and totalAngle the sum of them, both positive
// clockwise. currentAngle runs the other way and is limited, here at -70.
TEST_F(InputTest, SteeringWheelTurnsWithinItsLimitAndTheGraphicFollowsSlowly) {
    Object* w = Widget(
        "Wheel",
        R"({"template": {"name": "Wheel", "transform": {"type": "RectTransform", "sizeDelta": [400, 400]},
        "components": [{"component": "Image"}, {"component": "InputScreenSteering", "steeringTransform": "Graphic"}],
        "children": [{"name": "Graphic", "transform": {"type": "RectTransform"}}]}})");
    auto* wheel = w->GetComponent<InputScreenSteering>();
    Log::Capture cap;  // every drag writes its point
    Input::InjectPointerDown(0, kCentre + Vector2(0, 100));
    Frames(1);
    EXPECT_TRUE(InputManager::Steering.isPointerDown);
    Input::InjectPointerMove(0, kCentre + Vector2(100, 0));  // a quarter turn clockwise
    Frames(1);
    EXPECT_NEAR(InputManager::Steering.relativeAngle, 90, 1e-3f);
    EXPECT_NEAR(InputManager::Steering.totalAngle, 90, 1e-3f);
    // A quarter turn would give -90, which the limit cuts to -70.
    EXPECT_EQ(wheel->currentAngle, -70.0f);  // clamped
    EXPECT_TRUE(cap.Contains("100"));
    Input::InjectPointerMove(0, kCentre + Vector2(0, -100));
    Frames(1);
    // The total keeps growing past the limit: 90 + 90 = 180.
    EXPECT_NEAR(InputManager::Steering.totalAngle, 180, 1e-3f);
    EXPECT_EQ(wheel->currentAngle, -70.0f);
    Input::InjectPointerMove(0, kCentre + Vector2(100, 0));  // back a quarter
    Frames(1);
    EXPECT_NEAR(InputManager::Steering.relativeAngle, -90, 1e-3f);
    // Turning back starts from the limited angle, -70 + 90 = 20. Had it been worked out from the
    // total, now 90 again, it would still sit at the limit and the wheel would not respond.
    EXPECT_NEAR(wheel->currentAngle, 20, 1e-3f);

    // The graphic turns at 10 degrees per second towards the target.
    float before = wheel->steeringAngle;
    // 60 frames are one second, too short to reach the target of 20, so the change measured is the
    // turning speed itself.
    Frames(60);
    EXPECT_NEAR(wheel->steeringAngle - before, 10, 0.2f);
    EXPECT_NEAR(Quat::EulerAngles(wheel->steeringTransform->localRotation()).z, wheel->steeringAngle, 1e-2f);

    Input::InjectPointerUp(0, kCentre + Vector2(100, 0));
    Frames(1);
    // Letting go sets the target and the total back to 0 within the frame.
    EXPECT_EQ(wheel->currentAngle, 0.0f);
    EXPECT_EQ(InputManager::Steering.totalAngle, 0.0f);
    EXPECT_FALSE(InputManager::Steering.isPointerDown);
}

// The pad is 300 wide, so it ends 150 from its centre and a finger at 400 is off it. That alone
// ends the drag, before the finger is lifted.
TEST_F(InputTest, DragPadGoesDownHoldAndUpWhenTheFingerSlidesOff) {
    Object* pad = Widget(
        "Pad",
        R"({"template": {"name": "Pad", "transform": {"type": "RectTransform", "sizeDelta": [300, 300]},
        "components": [{"component": "Image"}, {"component": "UiPlayerControllerBase"}]}})");
    auto* c = pad->GetComponent<UiPlayerControllerBase>();
    std::vector<UiPlayerControllerBase::State> changes;
    // Records changes of state, not frames, so a long hold adds one entry.
    c->onStateChanged.Add([&](UiPlayerControllerBase::State s) { changes.push_back(s); });
    using S = UiPlayerControllerBase::State;

    Frames(1);
    EXPECT_EQ(c->state, S::Up);
    Input::InjectPointerDown(0, kCentre + Vector2(10, 20));
    Frames(1);
    EXPECT_EQ(c->state, S::Down);
    // The position is measured from the pad's centre, where kCentre is.
    EXPECT_EQ(c->position, Vector2(10, 20));
    Frames(1);
    EXPECT_EQ(c->state, S::Hold);
    EXPECT_EQ(c->delta, Vector2(0, 0));
    Input::InjectPointerMove(0, kCentre + Vector2(25, 20));
    Frames(1);
    // The finger went from x = 10 to x = 25 since the last frame, hence 15.
    EXPECT_EQ(c->delta, Vector2(15, 0));
    EXPECT_EQ(c->position, Vector2(25, 20));
    Frames(1);
    EXPECT_EQ(c->delta, Vector2(0, 0));                       // a fresh delta every held frame
    Input::InjectPointerMove(0, kCentre + Vector2(400, 20));  // off the pad
    Frames(1);
    EXPECT_EQ(c->state, S::Up);
    Input::InjectPointerUp(0, kCentre + Vector2(400, 20));
    Frames(2);
    // The initial Up is not reported, and lifting the finger after it slid off does not add a
    // second one.
    EXPECT_EQ(changes, (std::vector<S>{S::Down, S::Hold, S::Up}));
}

TEST_F(InputTest, APausedGameLeavesTheDragPadAsItWas) {
    Object* pad = Widget(
        "Pad",
        R"({"template": {"name": "Pad", "transform": {"type": "RectTransform", "sizeDelta": [300, 300]},
        "components": [{"component": "Image"}, {"component": "UiPlayerControllerBase"}]}})");
    auto* c = pad->GetComponent<UiPlayerControllerBase>();
    using S = UiPlayerControllerBase::State;
    Input::InjectPointerDown(0, kCentre + Vector2(10, 20));
    // The first frame gives Down and the second Hold.
    Frames(2);
    Input::InjectPointerMove(0, kCentre + Vector2(25, 20));
    Frames(1);
    ASSERT_EQ(c->state, S::Hold);
    // Asserted because the checks during the pause compare with these very values, which must not
    // be zero by accident.
    ASSERT_EQ(c->delta, Vector2(15, 0));

    // Frozen: the finger moves off and lifts over the pause popup; the pad keeps its drag.
    Time::SetTimeScale(0);
    Input::InjectPointerMove(0, kCentre + Vector2(400, 20));
    Frames(1);
    Input::InjectPointerUp(0, kCentre + Vector2(400, 20));
    Frames(1);
    EXPECT_EQ(c->state, S::Hold);
    EXPECT_EQ(c->delta, Vector2(15, 0));
    EXPECT_EQ(c->position, Vector2(25, 20));
    // The first frame the game runs again sees the finger gone.
    Time::SetTimeScale(1);
    Frames(1);
    EXPECT_EQ(c->state, S::Up);

    // A finger that stays on the pad through a pause drags on from where it was.
    Input::InjectPointerDown(0, kCentre + Vector2(0, 0));
    // Again Down, then Hold, now with the finger at the centre.
    Frames(2);
    ASSERT_EQ(c->state, S::Hold);
    Time::SetTimeScale(0);
    // Frames still run while the time scale is 0, but they must neither end the hold nor change
    // the position.
    Frames(30);
    Time::SetTimeScale(1);
    Input::InjectPointerMove(0, kCentre + Vector2(-12, 0));
    Frames(1);
    EXPECT_EQ(c->state, S::Hold);
    // Measured from the position before the pause: -12 - 0 = -12.
    EXPECT_EQ(c->delta, Vector2(-12, 0));
    Input::InjectPointerUp(0, kCentre + Vector2(-12, 0));
    Frames(1);
}

// Keys and the gamepad write to the same records as the screen widgets, so game code can poll one
// place. A record stays down for as long as at least one of its keys does.
TEST_F(InputTest, KeysAndAGamepadFeedTheRecords) {
    auto* probe = Object::Create("Probe")->AddComponent<ButtonProbe>();
    probe->record = &InputManager::Left;
    Input::InjectKeyDown(KeyCode::A);
    Frames(1);
    EXPECT_TRUE(probe->seen.back().isPointerClick());
    // The A key feeds two records, the Left button and the horizontal axis of the left joystick.
    EXPECT_EQ(InputManager::JoystickLeft.horizontalValue, -1.0f);
    Input::InjectKeyDown(KeyCode::LeftArrow);  // a second key on the same record
    Frames(30);
    EXPECT_TRUE(probe->seen.back().isPointerHold);
    // One frame before the second key and 30 after it make 31; pressing the second key does not
    // restart the time.
    EXPECT_NEAR(InputManager::Left.pressTime, 31 / 60.0f, 1e-3f);  // the press frame counts
    Input::InjectKeyUp(KeyCode::A);
    Frames(1);
    EXPECT_TRUE(InputManager::Left.isPointerDown);  // the arrow still holds it
    Input::InjectKeyUp(KeyCode::LeftArrow);
    Frames(1);
    EXPECT_TRUE(probe->seen.back().isPointerUp);
    EXPECT_EQ(InputManager::JoystickLeft.horizontalValue, 0.0f);

    struct Case {
        KeyCode key;
        InputManager::Button* record;
    };
    // D and the right arrow share the Right record. Each key is released before the next is tried,
    // so a record can't be down because of an earlier key.
    for (Case c :
         {Case{KeyCode::Space, &InputManager::Jump}, Case{KeyCode::D, &InputManager::Right},
          Case{KeyCode::RightArrow, &InputManager::Right}, Case{KeyCode::UpArrow, &InputManager::Accelerate},
          Case{KeyCode::DownArrow, &InputManager::Break}}) {
        Input::InjectKeyDown(c.key);
        Frames(1);
        EXPECT_TRUE(c.record->isPointerDown) << static_cast<int>(c.key);
        Input::InjectKeyUp(c.key);
        Frames(1);
        EXPECT_FALSE(c.record->isPointerDown) << static_cast<int>(c.key);
    }

    // The state is handed over as a whole each time, so changing pad has no effect until
    // SetGamepad is called.
    InputDesktop::GamepadState pad;
    pad.connected = true;
    pad.leftStick = {0.1f, 0.1f};  // inside the dead zone
    pad.south = true;
    pad.north = true;
    InputDesktop::SetGamepad(pad);
    Frames(1);
    EXPECT_FALSE(InputManager::JoystickLeft.isPointerDown);
    EXPECT_TRUE(InputManager::Jump.isPointerDown);
    EXPECT_TRUE(InputManager::Horn.isPointerDown);
    // Clears the buttons as well, which is what releases Jump below; connected has to be set
    // again.
    pad = {};
    pad.connected = true;
    pad.leftStick = {0.8f, -0.6f};
    pad.rightStick = {0, 1};
    pad.rightTrigger = 1;
    InputDesktop::SetGamepad(pad);
    Frames(1);
    EXPECT_FALSE(InputManager::Jump.isPointerDown);
    EXPECT_TRUE(InputManager::Right.isPointerDown);  // stick beyond half way
    EXPECT_TRUE(InputManager::Accelerate.isPointerDown);
    // Outside the dead zone the stick's values come through unchanged, without rescaling.
    EXPECT_EQ(InputManager::JoystickLeft.horizontalValue, 0.8f);
    EXPECT_EQ(InputManager::JoystickLeft.verticalValue, -0.6f);
    EXPECT_EQ(InputManager::JoystickRight.verticalValue, 1.0f);
    // The sticks and the trigger keep their values in pad, so it is the connected flag alone that
    // releases the records.
    pad.connected = false;  // unplugged: everything lets go
    InputDesktop::SetGamepad(pad);
    Frames(1);
    EXPECT_FALSE(InputManager::Right.isPointerDown);
    EXPECT_FALSE(InputManager::JoystickRight.isPointerDown);
    EXPECT_EQ(InputManager::JoystickLeft.horizontalValue, 0.0f);
}
