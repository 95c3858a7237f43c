/*
 * Checks the polled side of input: what key, touch, mouse, text and scroll queries answer in the
 * frames after input is injected. Injected events wait until the next frame begins, and one-frame
 * answers such as "went down" are gone in the frame after. The key test runs whole frames and lets
 * a component record what its Update sees, while the touch test calls BeginFrame() itself, so each
 * call there is one step of input state.
 */
#include "UiFixture.h"

using namespace engine;

namespace {
// Records what Update sees of the back key, frame by frame.
struct BackKeyProbe : Component {
    std::vector<std::string> seen;
    void Update() override {
        std::string s;
        if (Input::GetKeyDown(KeyCode::Escape)) s += "down ";
        if (Input::GetKey(KeyCode::Escape)) s += "held ";
        if (Input::GetKeyUp(KeyCode::Escape)) s += "up ";
        // An empty string is stored too, so each entry stands for one Update.
        seen.push_back(s);
    }
};
}  // namespace

class Inputs : public UiTest {};

TEST_F(Inputs, BackKeyWentDownHoldsForExactlyTheFrameAfterThePress) {
    auto* probe = Object::Create("Probe")->AddComponent<BackKeyProbe>();
    Frames();
    Input::InjectKeyDown(KeyCode::Escape);
    Frames(3);
    Input::InjectKeyUp(KeyCode::Escape);
    Frames(2);
    Input::InjectKeyDown(KeyCode::Escape);  // a tap inside one frame
    Input::InjectKeyUp(KeyCode::Escape);
    Frames(2);
    // The eight entries match 1 + 3 + 2 + 2 frames. In the one-frame tap the key is already up
    // when Update looks, so it reads "down up" without "held".
    EXPECT_EQ(probe->seen,
              (std::vector<std::string>{"", "down held ", "held ", "held ", "up ", "", "down up ", ""}));

    // Key repeats from the platform while held are not new presses.
    Input::InjectKeyDown(KeyCode::Escape);
    Frames();
    Input::InjectKeyDown(KeyCode::Escape);
    Frames();
    EXPECT_EQ(probe->seen.back(), "held ");
}

TEST_F(Inputs, TouchesReportPhasesAndDriveTheSimulatedMouse) {
    Input::InjectPointerDown(0, {100, 200});
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(100, 200, 0));

    Input::InjectPointerMove(0, {110, 195});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, -5));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));

    // With no new event, a finger that is still down turns Stationary.
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

    Input::InjectPointerUp(0, {110, 195});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // An ended touch stays listed for one frame so that its Ended phase can be read; this call
    // removes it.
    Input::BeginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(110, 195, 0));  // stays where the touch ended

    // Moving or lifting a finger that is not down does nothing.
    Input::InjectPointerMove(3, {1, 1});
    Input::InjectPointerUp(3, {1, 1});
    Input::BeginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_TRUE(Input::FramePointerEvents().empty());

    Input::InjectText("hé");
    Input::InjectScroll({0, 2});
    Input::BeginFrame();
    EXPECT_EQ(Input::inputString(), "hé");
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 2));
    Input::BeginFrame();
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 0));
}
