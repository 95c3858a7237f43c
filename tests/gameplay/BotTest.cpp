// Bot behaviour: the focus phases of the level clock, who focuses, the pace rules, strike
// steering, the attack windows, the idle drift, death and the level clock.

#include "GameplayFixture.h"

using namespace gameplaytest;
using Pel::Bot;
using State = Pel::Player::StateMode;

namespace {

class Bots : public GameplayTest {
protected:
    RiderParts me;

    void SetUp() override {
        GameplayTest::SetUp();
        MakeStraightSegment(1000);
        Pel::PlayInfo::level.maxDuration = 60;
        Pel::PlayInfo::level.forceToFinishTime = 40;
        me = MakeRider("Me");
        me.player->SetState(State::Riding);
        Pel::Playground::SetPlayer(me.player);
    }
    // A bot whose rider object sits on the centre line at distance z, body x to the side.
    RiderParts AddBot(float z, float x = 0, State state = State::Riding) {
        RiderParts b = MakeRider("Bot", 3, true);
        b.player->transform()->SetPosition({0, 0, z});
        b.player->SetForwardPosition(z);
        b.player->SetHorizontalPosition(x);
        b.player->SetState(state);
        return b;
    }
    static Bot* BotOf(const RiderParts& r) { return r.player->GetComponent<Bot>(); }
};

TEST_F(Bots, FocusSlotsOpenWithTheLevelClock) {
    RiderParts b = AddBot(10);
    // (level clock before the step, bots allowed to focus): none in the first tenth of
    // maxDuration 60, then one, two after forceToFinishTime 40.
    const struct {
        float clock;
        int slots;
    } cases[] = {{0, 0}, {5.99f, 0}, {6.002f, 1}, {39.9f, 1}, {40.0f, 1}, {40.01f, 2}, {100, 2}};
    for (const auto& c : cases) {
        Bot::SetLevelTime(c.clock);
        BotOf(b)->FixedUpdate();
        EXPECT_EQ(Bot::AttackingBotCount(), c.slots) << c.clock;
        EXPECT_FLOAT_EQ(Bot::LevelTime(), c.clock + 0.02f);
    }
}

TEST_F(Bots, TheNearestBotsFocusAndEqualDistancesDoNotCountEachOther) {
    RiderParts left = AddBot(10, -2, State::Ready), right = AddBot(10, 2, State::Ready),
               far = AddBot(30, 0, State::Ready);
    Bot::SetLevelTime(10);  // one slot
    BotOf(left)->FixedUpdate();
    ASSERT_EQ(Bot::AttackingBotCount(), 1);
    // Distances are measured to the bots' centre lines: left and right are equally near.
    EXPECT_TRUE(BotOf(left)->IsFocusedOnPlayer());
    EXPECT_TRUE(BotOf(right)->IsFocusedOnPlayer());
    EXPECT_FALSE(BotOf(far)->IsFocusedOnPlayer());
    // Nobody focuses on a player who no longer rides.
    me.player->SetState(State::Win);
    EXPECT_FALSE(BotOf(left)->IsFocusedOnPlayer());
}

TEST_F(Bots, PaceKeepsTheSlotAndChasesOnlyWithoutABoost) {
    tuning.botsVerticalInterval = 5;
    tuning.botApproachSpeed = 0.1f;
    RiderParts b0 = AddBot(3), b1 = AddBot(200), b2 = AddBot(0);
    Bot::SetLevelTime(0);  // no focus
    me.player->SetForwardPosition(0);
    // (bot, its place z, its road distance, focus clock, boost, expected speed): base speed 3.
    const struct {
        RiderParts* bot;
        float z, forward;
        float clock;
        float boost;
        float speed;
    } cases[] = {
        {&b2, 10.0f, 10.0f, 0, 1, 3.0f},      // index 2: slot is 10 ahead; exactly there keeps pace
        {&b2, 10.5f, 10.5f, 0, 1, 2.7f},      // beyond its slot: slows
        {&b0, 0.0f, 1.0f, 0, 1, 2.7f},        // ahead of its slot yet level with the player (p.z = 0): slows
        {&b1, 5.2f, 5.2f, 0, 1, 2.7f},        // index 1, ahead of slot 5
        {&b1, -5.0f, -5.0f, 10, 1, 3.3f},     // focused and behind: speeds up
        {&b1, -5.0f, -5.0f, 10, 1.2f, 3.0f},  // focused with a boost: no chase
        {&b1, 5.4f, 5.4f, 10, 1.2f, 2.7f},    // ... but still slows ahead of its slot
    };
    for (const auto& c : cases) {
        for (RiderParts* other : {&b0, &b1, &b2})
            if (other != c.bot) other->player->transform()->SetPosition({0, 0, 500});  // out of the way
        c.bot->player->transform()->SetPosition({0, 0, c.z});
        c.bot->player->SetForwardPosition(c.forward);
        c.bot->player->SetBoost(c.boost);
        Bot::SetLevelTime(c.clock);
        BotOf(*c.bot)->FixedUpdate();
        EXPECT_NEAR(BotOf(*c.bot)->speed, c.speed, 1e-5f) << c.z << " " << c.clock << " " << c.boost;
    }
}

TEST_F(Bots, AFocusedBotInItsAttackWindowSteersIntoThePlayerWithItsWeaponReady) {
    RiderParts b = AddBot(0.5f, -2);
    Bot* bot = BotOf(b);
    Bot::SetLevelTime(10);
    bot->SetAttackFlag(true);
    bot->FixedUpdate();
    // To the player's left: ready pose +0.5, steering right.
    EXPECT_TRUE(b.player->IsReadyToAttack());
    EXPECT_TRUE(b.readyEffect->activeSelf());
    EXPECT_EQ(bot->controllerValue, tuning.botAttackSpeed);
    // Out of the window: rest pose and the idle drift instead.
    bot->SetAttackFlag(false);
    bot->FixedUpdate();
    EXPECT_FALSE(b.player->IsReadyToAttack());
    EXPECT_FALSE(b.readyEffect->activeSelf());
    EXPECT_EQ(bot->controllerValue, 0);
}

TEST_F(Bots, AttackWindowsOpenAfterTheFirstIntervalAndRepeat) {
    tuning.botAttackTimeIntervals = 5;
    tuning.botAttackDuration = 1;
    me.player->SetState(State::Ready);
    RiderParts b = AddBot(50, 0, State::Ready);
    Bot* bot = BotOf(b);
    std::vector<std::pair<float, float>> windows;  // (open, close) times
    float start = engine::Time::time();
    bool was = false;
    while (engine::Time::time() - start < 30) {
        Frames(1);
        float t = engine::Time::time() - start;
        if (bot->shouldAttack && !was) windows.push_back({t, -1});
        if (!bot->shouldAttack && was) windows.back().second = t;
        was = bot->shouldAttack;
    }
    ASSERT_GE(windows.size(), 3u);
    EXPECT_GE(windows[0].first, 6.0f);  // at least 1 s + one interval
    EXPECT_LE(windows[0].first, 8.1f);  // at most 3 s + one interval (+ the frame's start)
    for (size_t i = 0; i + 1 < windows.size(); ++i) {
        EXPECT_NEAR(windows[i].second - windows[i].first, 1.0f, 0.05f);
        EXPECT_NEAR(windows[i + 1].first - windows[i].first, 6.0f, 0.05f);
    }
}

TEST_F(Bots, ABotOffTheCentreLineDriftsBackForAMomentEachCycle) {
    me.player->SetState(State::Ready);
    const struct {
        float offset;
        int direction;  // the only direction ever taken (0: never drifts)
    } cases[] = {{1.5f, -1}, {-1.5f, 1}, {0.8f, 0}};
    for (const auto& c : cases) {
        RiderParts b = AddBot(50, c.offset, State::Ready);
        Bot* bot = BotOf(b);
        float start = engine::Time::time(), began = -1;
        std::vector<float> spans;
        while (engine::Time::time() - start < 25) {
            Frames(1);
            float t = engine::Time::time();
            int d = bot->horizontalMovementDirection;
            if (d != 0) {
                EXPECT_EQ(d, c.direction);
            }
            if (d != 0 && began < 0) began = t;
            if (d == 0 && began >= 0) {
                spans.push_back(t - began);
                began = -1;
            }
        }
        if (c.direction == 0) {
            EXPECT_TRUE(spans.empty());
        } else {
            ASSERT_FALSE(spans.empty());
            for (float s : spans) {
                EXPECT_GE(s, 0.5f - 0.02f);
                EXPECT_LE(s, 0.9f + 0.02f);
            }
        }
        engine::Destroy(b.player->gameObject());
    }
}

TEST_F(Bots, ADeadBotLeavesTheRegistryAtItsNextStepAndIsGoneTwoSecondsLater) {
    Pel::PlayInfo::level.botsCount = 3;
    RiderParts a = AddBot(10), b = AddBot(20), c = AddBot(30);
    EXPECT_EQ(Bot::RemainedBotsCount(), 3);
    b.player->TakeDamage(5);
    EXPECT_EQ(Bot::RemainedBotsCount(), 3);  // still counted until its own step
    EXPECT_EQ(Pel::PlayInfo::stats.KillCount(), 0);
    BotOf(b)->FixedUpdate();
    EXPECT_EQ(Bot::RemainedBotsCount(), 2);
    EXPECT_EQ(Pel::PlayInfo::stats.KillCount(), 1);
    EXPECT_EQ(BotOf(c)->Index(), 1);
    EXPECT_EQ(BotOf(b)->speed, 0);  // a dead bot stands still
    engine::Ref<engine::Object> body = b.player->gameObject();
    Seconds(1.9f);
    EXPECT_TRUE(body);
    Seconds(0.2f);
    EXPECT_FALSE(body);
    EXPECT_EQ(Bot::RemainedBotsCount(), 2);
    (void)a;
}

TEST_F(Bots, EveryBotAdvancesTheLevelClock) {
    for (int i = 0; i < 5; ++i)
        AddBot(10.0f * (i + 1));
    Bot::SetLevelTime(0);
    Frames(1);  // one frame of 1/60 s holds at most one physics step of 0.02 s
    int steps = engine::Engine::Instance().profile().fixedSteps;
    EXPECT_NEAR(Bot::LevelTime(), 5 * 0.02f * steps, 1e-5f);
    // A level of 5 bots reaches a forceToFinishTime of 40 after 8 seconds of play.
    Bot::SetLevelTime(0);
    Seconds(8.0f);
    EXPECT_NEAR(Bot::LevelTime(), 40.0f, 0.2f);
}

}  // namespace
