// The rider's rules: forward motion and wrap, sideways motion, clamp and pinning, damage and
// heal caps, weapon power and wear, attack poses, speed changes, knock-back, sounds and the
// player's loss, and what a clone of a rider takes.

#include <algorithm>

#include "GameplayFixture.h"
#include "engine/core/Json.h"
#include "engine/render/Camera.h"

using namespace gameplaytest;
using Pel::Player;
using State = Pel::Player::StateMode;

namespace {

// Sideways and forward motion are checked on different objects: the forward distance shows on the
// rider's own transform, the sideways offset on its body child. A row or step that reuses a rider
// has to reset both.
class Rider : public GameplayTest {
protected:
    // Riding is set here because Move leaves a rider in Ready where it is, so a motion test on a
    // rider straight from MakeRider would see nothing happen.
    RiderParts MakeRiding(bool bot = false, int bars = 3) {
        RiderParts r = MakeRider(bot ? "Bot" : "Me", bars, bot);
        r.player->SetState(State::Riding);
        return r;
    }
    static float BodyX(const RiderParts& r) { return r.body->transform()->localPosition().x; }
};

// The expected distances are boost × speed × a physics step of 0.02 s: 1 × 3 × 0.02 = 0.06, then
// 1.2 × 3 × 0.02 = 0.072, which makes 0.132 in all.
TEST_F(Rider, AdvancesByBoostTimesSpeedTimesStepAndWrapsAtTheRoadEnd) {
    MakeStraightSegment(100);
    RiderParts r = MakeRiding();
    r.player->Move(0, 3);
    EXPECT_NEAR(r.player->ForwardPosition(), 0.06f, 1e-6f);
    r.player->SetBoost(1.2f);
    r.player->Move(0, 3);
    EXPECT_NEAR(r.player->ForwardPosition(), 0.06f + 0.072f, 1e-6f);
    ExpectNear(r.player->transform()->position(), {0, 0, 0.132f});

    // 99.95 + 0.06 = 100.01 passes the end of the 100-unit road. The wrap lands on exactly 0 and
    // drops the 0.01 left over.
    r.player->SetForwardPosition(99.95f);
    r.player->SetBoost(1);
    r.player->Move(0, 3);
    EXPECT_EQ(r.player->ForwardPosition(), 0);
    ExpectNear(r.player->transform()->position(), {0, 0, 0});
}

TEST_F(Rider, MovesOnlyWhileRidingOrWinning) {
    MakeStraightSegment(100);
    RiderParts r = MakeRider("Me");
    const struct {
        State state;
        bool moves;
    } cases[] = {{State::Ready, false},
                 {State::Riding, true},
                 {State::Boss, false},
                 {State::Lose, false},
                 {State::Win, true}};
    for (const auto& c : cases) {
        // Every row starts from distance 10 and lane 0, so a difference after Move can only come
        // from that row's state.
        r.player->SetForwardPosition(10);
        r.player->SetState(c.state);
        r.player->Move(1, 3);
        EXPECT_EQ(r.player->ForwardPosition() != 10, c.moves) << static_cast<int>(c.state);
        EXPECT_EQ(BodyX(r) != 0, c.moves) << static_cast<int>(c.state);
        // This must move the body itself: the Riding row leaves it at x 3, and the Boss row after
        // it expects 0 although Move does nothing there.
        r.player->SetHorizontalPosition(0);
    }
}

TEST_F(Rider, SlidesSideMoveSpeedPerStepWithinTheRoadAndHoldsItsLaneAtZero) {
    MakeStraightSegment(100);
    RiderParts r = MakeRiding();
    // (controller value, body x after the step): 3 units per step, never beyond ±5.
    const struct {
        float value;
        // From 3 a full step would reach 6 and is clamped to 5. Then -0.5 × 3 gives 3.5, two full
        // steps give 0.5 and -2.5, and the next would be -5.5, clamped to -5.
        float x;
    } steps[] = {{1, 3}, {1, 5}, {1, 5}, {-0.5f, 3.5f}, {-1, 0.5f}, {-1, -2.5f}, {-1, -5}, {-1, -5}};
    for (const auto& s : steps) {
        r.player->Move(s.value, 3);
        EXPECT_NEAR(BodyX(r), s.x, 1e-5f) << s.value;
    }
    // Physics pushed the body: a value of exactly 0 puts it back in its lane (height kept).
    r.body->transform()->SetLocalPosition({2, 0.7f, 0.3f});
    // The lane is the one the last step reached, -5, not the 2 the body was pushed to. The pushed
    // z of 0.3 is cleared as well, and only the height of 0.7 survives.
    r.player->Move(0, 3);
    ExpectNear(r.body->transform()->localPosition(), {-5, 0.7f, 0});
    EXPECT_EQ(r.player->lastFrameLocalPosition.x, -5);
}

TEST_F(Rider, KnockBackPushLandsOnTheEdgeAndOverridesThePlayersSteering) {
    MakeStraightSegment(100);
    RiderParts me = MakeRiding();
    RiderParts bot = MakeRiding(true);
    // The first argument picks the side of the push, true for +40 and false for -40. The second is
    // how long the lock lasts, in seconds.
    me.player->DisableController(true, 1);
    bot.player->DisableController(false, 1);
    EXPECT_FALSE(me.player->IsControllerActive());
    EXPECT_EQ(me.player->HitForceValue(), 40);
    EXPECT_EQ(bot.player->HitForceValue(), -40);
    // The player's steering is ignored while locked; the bot's own value still counts.
    me.player->Move(-1, 3);
    bot.player->Move(1, 3);
    // A push of 40 at 3 units per step is far more than the 5 units to the edge, so a single Move
    // takes either rider all the way there.
    EXPECT_EQ(BodyX(me), 5);
    EXPECT_EQ(BodyX(bot), -5);
    Seconds(0.5f);
    EXPECT_GT(me.player->HitForceValue(), 0);
    EXPECT_LT(me.player->HitForceValue(), 40);
    me.player->Move(-1, 3);
    EXPECT_EQ(BodyX(me), 5);  // still pinned by the clamp while the push decays
    // Together with the 0.5 s above this makes 1.1 s, just past the one-second lock, so the push
    // must be exactly 0 and steering must be back.
    Seconds(0.6f);
    EXPECT_EQ(me.player->HitForceValue(), 0);
    EXPECT_TRUE(me.player->IsControllerActive());
    me.player->Move(-1, 3);
    // One normal step from the edge, 5 - 3 = 2, shows that no remainder of the push is mixed into
    // the steering.
    EXPECT_EQ(BodyX(me), 2);
}

TEST_F(Rider, VisualLeansWithTheSteeringAndPitchesWithTheClimb) {
    MakeStraightSegment(100);
    RiderParts r = MakeRiding();
    // The pitch comes from how far the body moved since lastFramePosition. Starting that at the
    // current position keeps a false climb out of the first Move.
    r.player->lastFramePosition = r.player->ChildPosition();
    r.player->Move(1, 3);
    Vector3 euler = r.visual->transform()->localEulerAngles();
    // Angles read back in the range 0 to 360, so a roll of -10 appears as 350 and the pitch of -20
    // below as 340.
    EXPECT_NEAR(euler.z, 350, 1e-3f);  // roll clamp(1 × -40, -10, 10) = -10
    // A body that climbed: pitched nose up (negative x), clamped to 20 degrees.
    r.player->lastFramePosition = r.player->ChildPosition() - Vector3{0, 1, 0.01f};
    // A rise of 1 over 0.01 forward is almost vertical, well past the 20-degree limit. Speed 0
    // keeps the step from adding forward travel of its own.
    r.player->Move(0, 0);
    EXPECT_NEAR(r.visual->transform()->localEulerAngles().x, 340, 1e-3f);
    // At zero health the visual is levelled, even with full steering that would otherwise roll it
    // by 10 degrees.
    r.player->SetHealth(0);
    r.player->Move(1, 3);
    ExpectNear(r.visual->transform()->localEulerAngles(), {0, 0, 0});
}

TEST_F(Rider, DamageNeverDropsHealthBelowZeroAndHidesBars) {
    // (bars, damage sequence, health after each, bars still shown after each)
    const struct {
        int bars;
        std::vector<int> damage;
        std::vector<int> health;
        std::vector<int> shown;
    } cases[] = {
        {3, {2, 5}, {1, 0}, {1, 0}},
        {3, {1, 1, 1}, {2, 1, 0}, {2, 1, 0}},
        {5, {0, 7}, {5, 0}, {5, 0}},
    };
    // In the first row 3 - 2 leaves 1, and 5 more stops at 0 rather than -4. The last row starts
    // with zero damage, which must leave all five bars showing.
    for (const auto& c : cases) {
        RiderParts r = MakeRider("Bot", c.bars, true);
        for (size_t i = 0; i < c.damage.size(); ++i) {
            r.player->TakeDamage(c.damage[i]);
            EXPECT_EQ(r.player->Health(), c.health[i]);
            int shown = static_cast<int>(
                std::count_if(r.bars.begin(), r.bars.end(), [](Object* b) { return b->activeSelf(); }));
            EXPECT_EQ(shown, c.shown[i]);
        }
        engine::Destroy(r.player->gameObject());
    }
}

TEST_F(Rider, APlayerKnockedOutLosesOnceAndOnlyThePlayerShakesTheCamera) {
    Object* camObject = Object::Create("Main Camera");
    camObject->SetTag("MainCamera");
    camObject->AddComponent<engine::Camera>();
    auto* camera = camObject->AddComponent<Pel::PlayerCamera>();
    // A constant curve of 1 gives the shake full strength from its first frame, so one frame after
    // a hit is enough to see the camera displaced.
    tuning.cameraShakeCurve = engine::AnimationCurve::Constant(0, 1, 1);
    Frames(1);

    RiderParts bot = MakeRiding(true);
    bot.player->TakeDamage(1);
    Frames(1);
    // The camera component's position is the unshaken one, so the object standing exactly there
    // means no shake was started.
    ExpectNear(camObject->transform()->position(), camera->position);

    RiderParts me = MakeRiding();
    // 3 - 2 leaves one health point: enough for the damage trigger and the shake, but not for the
    // lose screen.
    me.player->TakeDamage(2);
    EXPECT_EQ(rec.loseScreens, 0);
    EXPECT_TRUE(me.animator->IsTriggerSet("Damage"));
    Frames(1);
    EXPECT_GT(engine::Distance(camObject->transform()->position(), camera->position), 0);

    auto* death = me.body->AddComponent<engine::ParticleSystem>();
    // With play on awake off, the later isPlaying check can only be met by the knock-out starting
    // the effect.
    death->main.playOnAwake = false;
    me.player->deathParticle = death;
    me.player->TakeDamage(5);
    EXPECT_EQ(me.player->State(), State::Lose);
    EXPECT_EQ(rec.loseScreens, 1);
    EXPECT_TRUE(death->isPlaying());
    // A hit on a rider already in Lose must not report the loss a second time.
    me.player->TakeDamage(1);
    EXPECT_EQ(rec.loseScreens, 1);
    // The knock-out fires "Death", not "Damage".
    EXPECT_TRUE(me.animator->IsTriggerSet("Death"));
    // The earlier hit did set this trigger, so it must have been cleared by now as well as not set
    // again.
    EXPECT_FALSE(me.animator->IsTriggerSet("Damage"));
}

TEST_F(Rider, HealIsCappedByTheBarsAndOnlyThePlayerHearsIt) {
    // (bars, health before, heal, health after, bar index shown)
    const struct {
        int bars, before, amount, after, shownBar;
    } cases[] = {{3, 1, 1, 2, 1}, {3, 2, 5, 3, 2}, {3, 3, 1, 3, 2}, {4, 0, 1, 1, 0}};
    for (const auto& c : cases) {
        RiderParts r = MakeRider("Me", c.bars);
        // Health starts at the number of bars, so this damage brings it to the row's starting
        // value: 3 - 1 = 2 points taken in the first row.
        r.player->TakeDamage(c.bars - c.before);
        // The last row takes all four points, which knocks the player out and leaves it in Lose.
        // Setting Riding again gives each heal the same starting state.
        r.player->SetState(State::Riding);
        r.player->Heal(c.amount);
        EXPECT_EQ(r.player->Health(), c.after);
        EXPECT_TRUE(r.bars[c.shownBar]->activeSelf());
        engine::Destroy(r.player->gameObject());
    }
    // One sound for each row, including the third, where health was already full and the heal
    // changed nothing.
    EXPECT_EQ(Count("heal"), 4);

    RiderParts bot = MakeRider("Bot", 3, true);
    bot.player->TakeDamage(1);
    bot.player->Heal(1);
    EXPECT_EQ(bot.player->Health(), 3);
    EXPECT_EQ(Count("heal"), 4);
    // Without health bars there is no cap to heal up to: health stays as it is.
    RiderParts bare = MakeRider("Bare", 0, true);
    bare.player->SetHealth(2);
    bare.player->Heal(1);
    EXPECT_EQ(bare.player->Health(), 2);
}

TEST_F(Rider, WeaponPowerIsCappedAtThreeAndWearsBackToBareHands) {
    RiderParts r = MakeRiding();
    Object* w = Object::Create("Crowbar");
    auto* weapon = w->AddComponent<Pel::Weapon>();  // power 3, durability 2
    r.player->ActivateWeapon(*weapon);
    // Bare hands count as 1, so the crowbar would make 1 + 3 = 4, and the cap holds it at 3.
    EXPECT_EQ(r.player->DamagePower(), 3);
    EXPECT_EQ(r.player->WeaponDurability(), 2);
    EXPECT_TRUE(r.rightWeapon->activeSelf());
    EXPECT_EQ(Count("weapon"), 1);

    r.player->ConsumeWeapon(1);
    EXPECT_EQ(r.player->DamagePower(), 3);
    // The second strike uses up the durability of 2. Power drops at once, but the weapon stays
    // visible until the strike is over, hence the wait before it is checked as hidden.
    r.player->ConsumeWeapon(1);
    EXPECT_EQ(r.player->DamagePower(), 1);
    EXPECT_EQ(r.player->WeaponDurability(), 0);
    EXPECT_TRUE(r.rightWeapon->activeSelf());
    Seconds(0.55f);
    EXPECT_FALSE(r.rightWeapon->activeSelf());
    // Wearing a weapon that is already used up leaves durability at 0 instead of taking it to -3.
    r.player->ConsumeWeapon(3);
    EXPECT_EQ(r.player->WeaponDurability(), 0);

    // A weaker weapon adds to the current power, still capped.
    weapon->SetDamagePower(1);
    // Power goes from 1 to 1 + 1 = 2, then to 3, and the third pick-up is held at the cap.
    r.player->ActivateWeapon(*weapon);
    EXPECT_EQ(r.player->DamagePower(), 2);
    r.player->ActivateWeapon(*weapon);
    r.player->ActivateWeapon(*weapon);
    EXPECT_EQ(r.player->DamagePower(), 3);
}

TEST_F(Rider, AttackPosesSetReadinessWeaponHandAndTheBotsWarning) {
    // (bot, strikes left, pose, ready, right weapon, left weapon, warning effect)
    const struct {
        bool bot;
        int durability;
        float pose;
        bool ready, right, left, effect;
    } cases[] = {
        {true, 1, 0.5f, true, true, false, true},    {true, 1, -0.5f, true, false, true, true},
        {true, 0, 0.5f, true, false, false, true},   {false, 1, 0.5f, true, true, false, false},
        {false, 1, -0.5f, true, false, true, false}, {true, 1, 0, false, false, false, false},
        {false, 2, 0, false, false, false, false},
    };
    // The sign of the pose picks the hand, positive for right and negative for left, and 0 means
    // not ready. With no strikes left no weapon is shown, yet the rider is still ready, and only a
    // bot shows the warning effect.
    for (const auto& c : cases) {
        RiderParts r = MakeRider("R", 3, c.bot);
        r.player->SetWeaponDurability(c.durability);
        r.player->SetAttackPose(c.pose);
        EXPECT_EQ(r.player->IsReadyToAttack(), c.ready) << c.pose;
        EXPECT_EQ(r.rightWeapon->activeSelf(), c.right) << c.pose;
        EXPECT_EQ(r.leftWeapon->activeSelf(), c.left) << c.pose;
        EXPECT_EQ(r.readyEffect->activeSelf(), c.effect) << c.pose;
        engine::Destroy(r.player->gameObject());
    }
}

TEST_F(Rider, AStrikePoseHoldsReadinessForHalfASecond) {
    RiderParts r = MakeRiding();
    r.player->SetAttackPose(0.5f);
    // The pose of -1 is the strike itself: it fires the animator trigger and starts the half
    // second, checked at 0.45 s and again at 0.55 s.
    r.player->SetAttackPose(-1);
    EXPECT_TRUE(r.animator->IsTriggerSet("Attack"));
    EXPECT_TRUE(r.player->IsReadyToAttack());
    EXPECT_FALSE(r.readyEffect->activeSelf());
    Seconds(0.45f);
    EXPECT_TRUE(r.player->IsReadyToAttack());
    Seconds(0.1f);
    EXPECT_FALSE(r.player->IsReadyToAttack());
    EXPECT_EQ(r.animator->GetFloat("Blend"), 0);
}

TEST_F(Rider, AcceleratorRaisesBoostAndPowerForUnpausedSecondsThenEasesBack) {
    RiderParts r = MakeRiding();
    r.player->ChangeSpeed(1.2f, 1, true);
    EXPECT_EQ(r.player->Boost(), 1.2f);
    EXPECT_EQ(r.player->DamagePower(), 3);
    EXPECT_TRUE(r.accelerator->activeSelf());
    EXPECT_EQ(Count("accel"), 1);
    // A pause (the game frozen) holds the boost ...
    engine::Time::SetTimeScale(0);
    Frames(120);
    EXPECT_EQ(r.player->DamagePower(), 3);
    EXPECT_TRUE(r.accelerator->activeSelf());
    // ... and, in unscaled seconds, a slowed game does not stretch it.
    engine::Time::SetTimeScale(0.25f);
    // At quarter speed the game clock covers only a quarter of the unscaled time, so a boost timed
    // by the game clock would still be running after these frames.
    Frames(63);
    engine::Time::SetTimeScale(1);
    EXPECT_EQ(r.player->DamagePower(), 1);
    EXPECT_FALSE(r.accelerator->activeSelf());
    // Power and effect end at once, while boost eases down: strictly between 1 and 1.2 after 0.2
    // s, exactly 1 after 0.6 s.
    Seconds(0.2f);
    EXPECT_GT(r.player->Boost(), 1);
    EXPECT_LT(r.player->Boost(), 1.2f);
    Seconds(0.4f);
    EXPECT_EQ(r.player->Boost(), 1);
}

TEST_F(Rider, OverlappingSpeedChangesEachWriteOnTheirOwnScheduleAndEndAtOne) {
    RiderParts r = MakeRiding();
    r.player->ChangeSpeed(1.2f, 1, true);
    Seconds(0.3f);
    // The factor is written as it is given, not multiplied in, so the caller scales the current
    // boost itself: 1.2 × 0.5 = 0.6.
    r.player->ChangeSpeed(r.player->Boost() * 0.5f, 0.5f, false);
    EXPECT_NEAR(r.player->Boost(), 0.6f, 1e-6f);
    EXPECT_EQ(Count("obstacle"), 1);
    Seconds(0.4f);
    EXPECT_NEAR(r.player->Boost(), 0.6f, 1e-6f);  // both still hold their factor; the latest wrote 0.6
    // The second change runs out at 0.8 s and the first at 1 s. By 1.9 s both have eased back, and
    // neither may leave its own factor behind.
    Seconds(1.2f);
    EXPECT_EQ(r.player->Boost(), 1);
    EXPECT_EQ(r.player->DamagePower(), 1);

    // A bot's speed change neither sounds nor raises its power.
    RiderParts bot = MakeRiding(true);
    bot.player->ChangeSpeed(1.2f, 1, true);
    EXPECT_EQ(bot.player->DamagePower(), 1);
    EXPECT_EQ(Count("accel"), 1);
}

TEST_F(Rider, FirstFrameTakesTheDistanceFromTheWorldZ) {
    MakeStraightSegment(100);
    RiderParts r = MakeRider("Me");
    // Only the transform is placed. The first frame has to read the distance from it, or the rider
    // would start at 0.
    r.player->transform()->SetPosition({0, 0, 35});
    Frames(1);
    EXPECT_EQ(r.player->ForwardPosition(), 35);
}

// Cloning a rider in play gives a fresh rider: the template's fields are copied (references into
// the copy), the running state is not, and the dump lists the template's fields only.
TEST_F(Rider, ACloneTakesTheTemplateFieldsAndNoneOfTheRunningState) {
    MakeStraightSegment(100);
    RiderParts r = MakeRiding();
    // Each running value is moved off its default here, so that anything wrongly copied would show
    // up in the clone.
    r.player->SetHealth(2);
    r.player->SetForwardPosition(42);
    r.player->SetBoost(1.5f);
    r.player->SetDamagePower(3);
    r.player->SetWeaponDurability(2);
    r.player->Move(1, 3);
    // Without this guard the clone's zero lastFramePosition would prove nothing, as the original's
    // might be zero too.
    ASSERT_NE(r.player->lastFramePosition, (engine::Vector3{0, 0, 0}));

    Object* copy = engine::Instantiate(r.player->gameObject());
    Player* c = copy->GetComponent<Player>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Health(), 2);
    // The reference must point at the copy's own body. Still pointing at the original's, the clone
    // would steer the wrong rider.
    EXPECT_EQ(c->ChildObject(), copy->transform()->Find("Body"));
    ASSERT_EQ(c->HealthBars().size(), 3u);
    EXPECT_EQ(c->HealthBars()[0]->transform()->parent(), c->ChildObject());
    EXPECT_EQ(c->State(), State::Ready);
    EXPECT_EQ(c->ForwardPosition(), 0);
    EXPECT_EQ(c->Boost(), 1);
    EXPECT_EQ(c->DamagePower(), 1);
    EXPECT_EQ(c->WeaponDurability(), 0);
    EXPECT_EQ(c->lastFramePosition, (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(c->lastFrameLocalPosition, (engine::Vector3{0, 0, 0}));

    // The dump is taken from the original, whose running values are all set, so their absence
    // comes from the field list and not from defaults being left out.
    const engine::Json dump = engine::Json::parse(engine::DebugDump(*r.player));
    EXPECT_EQ(dump.at("health"), 2);
    EXPECT_TRUE(dump.contains("childObject"));
    // The names are matched exactly, so a field that is renamed has to be renamed here too, or its
    // check passes without testing anything.
    for (const char* runtime : {"state", "model", "boost", "isReadyToAttck", "damagePower",
                                "weaponDurability", "isControllerActive", "lastFramePosition",
                                "lastFrameLocalPosition", "hitForceValue", "forwardPosition", "point"})
        EXPECT_FALSE(dump.contains(runtime)) << runtime;
}

}  // namespace
