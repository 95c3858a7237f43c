// The input facade's tap: what a recording sees of each frame's input and how a replay feeds it.

#include "UiFixture.h"

#include "engine/core/Time.h"

using namespace engine;

namespace {

struct SeenEvent {
    int64_t frame;
    InputEvent::Kind kind;
    int key, pointerId;
    Vector2 position;
    std::string text;
    bool operator==(const SeenEvent&) const = default;
};

// Keeps every consumed event; optionally feeds a script of events by frame.
class Tap final : public InputTap {
public:
    std::vector<SeenEvent> seen;
    std::vector<std::pair<int64_t, InputEvent>> script;

    void FeedFrame() override {
        for (auto& [frame, e] : script)
            if (frame == Time::frameCount()) Input::Feed(e);
    }
    void Consumed(const InputEvent& e) override {
        seen.push_back({Time::frameCount(), e.kind, e.key, e.pointerId, e.position, std::string(e.text)});
    }
};

using K = InputEvent::Kind;

}  // namespace

class InputTaps : public UiTest {
protected:
    void TearDown() override {
        Input::SetTap(nullptr);
        UiTest::TearDown();
    }
};

TEST_F(InputTaps, SeesEveryEventInOrderStampedWithTheFrameThatConsumesIt) {
    Tap tap;
    Input::SetTap(&tap);
    Frames();  // frame 1: nothing queued
    Input::InjectKeyDown(KeyCode::Escape);
    Input::InjectKeyUp(KeyCode::Escape);  // a tap inside one frame: both, in order
    Input::InjectPointerDown(3, {10, 20});
    Frames();  // frame 2
    Input::InjectText("hé");
    Input::InjectPointerMove(3, {11.5f, 20});
    Input::InjectPointerUp(3, {11.5f, 21});
    Input::InjectKeyUp(KeyCode::A);  // not held: still consumed (a replay must feed it back too)
    Frames();                        // frame 3
    const std::vector<SeenEvent> expected = {
        {2, K::KeyDown, 27, 0, {0, 0}, ""},
        {2, K::KeyUp, 27, 0, {0, 0}, ""},
        {2, K::PointerDown, 0, 3, {10, 20}, ""},
        {3, K::Text, 0, 0, {0, 0}, "hé"},
        {3, K::PointerMove, 0, 3, {11.5f, 20}, ""},
        {3, K::PointerUp, 0, 3, {11.5f, 21}, ""},
        {3, K::KeyUp, int(KeyCode::A), 0, {0, 0}, ""},
    };
    EXPECT_EQ(tap.seen, expected);
}

TEST_F(InputTaps, AnExclusiveTapFeedsTheOnlyInputAndFedEventsActLikeInjectedOnes) {
    Tap tap;
    tap.script = {{2, {K::KeyDown, int(KeyCode::Space)}},
                  {3, {K::KeyUp, int(KeyCode::Space)}},
                  {3, {K::PointerDown, 0, -1, {100, 50}}}};
    Input::SetTap(&tap, /*exclusive=*/true);
    Frames();
    Input::InjectKeyDown(KeyCode::Escape);  // the window's or the agent's: dropped while replaying
    Frames();                               // frame 2
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Frames();  // frame 3
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(100, 50, 0));
    ASSERT_EQ(tap.seen.size(), 3u) << "only the fed events were consumed";

    Input::SetTap(nullptr);  // the replay is over: live input counts again
    Input::InjectKeyDown(KeyCode::Escape);
    Frames();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
}
