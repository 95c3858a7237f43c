/*
 * Drives the popup queue frame by frame through its delay and its order of execution. SetUp writes
 * a template for an empty popup type, which the tests open and close to block and release the
 * queue. The queued lambdas record into locals by reference, so they must have run before the test
 * body ends.
 */
#include <vector>

#include "FrameFixture.h"

using namespace engine;
using namespace Tavrik;

namespace {
struct Popup_Q : GameState {};
class PopupQueueTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        WriteState("Popup_Q", "Test.Popup_Q");
    }
};
}  // namespace

PEL_REGISTER_TYPE(Popup_Q, "Test.Popup_Q");

TEST_F(PopupQueueTest, TheDelayCountsOnlyFramesWithoutAPopupAndIsNotReset) {
    std::vector<float> firedAt;
    PopupQueue::Add(2, [&] { firedAt.push_back(Time::time()); });
    PopupQueue* q = PopupQueue::Instance();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->name(), "PopupQueue");
    EXPECT_TRUE(q->gameObject()->IsPersistent());
    EXPECT_EQ(q->gameObject()->hideFlags(), HideFlags::HideInHierarchy);

    Frames(90);  // 1.5 s without a popup
    GameState* popup = GameManager::OpenPopup<Popup_Q>();
    Frames(120);  // 2 s under a popup: the count pauses
    EXPECT_TRUE(firedAt.empty());
    // 90 frames at 60 per second give 1.5 s; the 120 under the popup add nothing. The remaining
    // 0.5 s of the 2 s delay runs after the close.
    EXPECT_NEAR(q->delayCounter, 1.5f, 0.02f);
    float closedAt = Time::time();
    GameManager::ClosePopup(popup);
    Frames(40);
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_NEAR(firedAt[0] - closedAt, 0.5f, 0.02f);
    EXPECT_EQ(q->delayCounter, 0.0f);
}

TEST_F(PopupQueueTest, CommandsRunFirstInFirstOutOnePerFrameAndWaitForOpenPopupsToClose) {
    std::vector<int> order;
    GameState* popup = GameManager::OpenPopup<Popup_Q>();
    PopupQueue::Add(0, [&] {
        order.push_back(1);
        GameManager::OpenPopup<Popup_Q>();  // the next command waits for this one
    });
    PopupQueue::Add(0, [&] { order.push_back(2); });
    PopupQueue::Add(0, [&] { throw std::runtime_error("queued boom"); });
    PopupQueue::Add(0, [&] { order.push_back(3); });
    Frames(5);
    EXPECT_TRUE(order.empty());
    GameManager::ClosePopup(popup);
    Frames(5);
    EXPECT_EQ(order, (std::vector<int>{1}));
    GameManager::ClosePopup(true);
    Log::Capture cap;
    // Command 2 takes this frame, the throwing one the next and command 3 the third, so an
    // exception is logged and does not block the queue.
    Frames(1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    Frames(2);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(cap.Contains("queued boom"));
    EXPECT_TRUE(PopupQueue::commands().empty());
}
