// Combat, pick-ups and ramps: who strikes whom for how much, the collision slow-down, the
// knock-back, the player's ready pose, the slow-motion curve, the pick-up rules and the ramp
// impulse. Trigger events are delivered by calling the handlers with the other collider;
// one test lets the physics world deliver them.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "GameplayFixture.h"
#include "engine/physics/PhysicsWorld.h"

using namespace gameplaytest;
using Pel::PickUpSpawner;
using State = Pel::Player::StateMode;

namespace {

class Combat : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        MakeStraightSegment(1000);
    }
    // A rider at distance z with its body at sideways offset x, riding, with a body collider.
    RiderParts Rider(const std::string& name, bool bot, float z, float x = 0) {
        RiderParts r = MakeRider(name, 3, bot);
        r.player->transform()->SetPosition({0, 0, z});
        r.player->SetHorizontalPosition(x);
        r.player->SetState(State::Riding);
        r.body->AddComponent<engine::SphereCollider>();
        return r;
    }
    // A trigger zone of the given layer on a rider's body, at a local offset.
    static engine::Collider* Zone(const RiderParts& r, int layer, Vector3 offset = {0, 0, 0}) {
        Object* z = Object::Create(layer == kTouch ? "Touch" : "Reach", r.body->transform());
        z->SetLayer(layer);
        z->transform()->SetLocalPosition(offset);
        auto* c = z->AddComponent<engine::SphereCollider>();
        c->SetIsTrigger(true);
        return c;
    }
    static Pel::CollisionController* ControllerOf(const RiderParts& r) {
        return r.body->GetComponent<Pel::CollisionController>();
    }
    static engine::Collider* BodyCollider(const RiderParts& r) {
        return r.body->GetComponent<engine::Collider>();
    }
};

TEST_F(Combat, StrikesFollowTheStrikersReadinessWithTheirSideEffects) {
    // (victim is a bot, victim ready, striker is a bot, striker ready, zone height above the
    // victim, striker's power, damage taken, slow motion)
    const struct {
        bool aBot, aReady, bBot, bReady;
        float height;
        int power, damage;
        bool slowMotion;
    } cases[] = {
        {true, false, false, true, 0, 1, 1, true},      // the player strikes a bot
        {true, false, false, true, 0.8f, 1, 3, true},   // ... from above: jump attack
        {true, false, false, true, 0.6f, 2, 2, true},   // ... not high enough
        {true, true, false, true, 0, 1, 0, false},      // a bot in its ready pose cannot be struck
        {true, false, false, false, 0, 1, 0, false},    // the player is not ready: nothing
        {false, true, true, true, 0, 1, 1, false},      // a bot strikes the player whatever its pose
        {false, false, true, true, 0.8f, 1, 1, false},  // a bot's jump costs only its power
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aBot << c.aReady << c.bBot << c.bReady << " " << c.height);
        rec.sounds.clear();
        RiderParts a = Rider("A", c.aBot, 10, -1), b = Rider("B", c.bBot, 10, 1);
        if (!c.aBot) Pel::Playground::SetPlayer(a.player);
        if (!c.bBot) Pel::Playground::SetPlayer(b.player);
        engine::Collider* touch = Zone(b, kTouch, {-1.5f, c.height, 0});
        if (c.aReady) a.player->SetAttackPose(0.5f);
        if (c.bReady) b.player->SetAttackPose(-0.5f);
        b.player->SetDamagePower(c.power);
        if (c.bBot) b.player->GetComponent<Pel::Bot>()->SetAttackFlag(true);

        ControllerOf(a)->OnTriggerEnter(touch);
        EXPECT_EQ(a.player->Health(), 3 - c.damage);
        bool struck = c.damage > 0;
        EXPECT_EQ(Count("damage"), struck ? 1 : 0);
        EXPECT_EQ(a.player->IsControllerActive(), !struck);
        EXPECT_EQ(b.player->IsControllerActive(), !struck);
        if (struck) {
            // The zone lies to A's right: A is pushed left, B right; B shows its strike.
            EXPECT_LT(a.player->HitForceValue(), 0);
            EXPECT_GT(b.player->HitForceValue(), 0);
            EXPECT_TRUE(b.animator->IsTriggerSet("Attack"));
            EXPECT_EQ(b.player->DamagePower(), 1);  // every strike wears the weapon
            if (c.bBot) {
                EXPECT_FALSE(b.player->GetComponent<Pel::Bot>()->shouldAttack);
            }
        }
        Frames(1);
        EXPECT_EQ(engine::Time::timeScale() < 1, c.slowMotion);
        engine::Destroy(a.player->gameObject());
        engine::Destroy(b.player->gameObject());
        Frames(1);
        EXPECT_EQ(engine::Time::timeScale(), 1);
        EXPECT_EQ(engine::Time::fixedDeltaTime(), 0.02f);
    }
}

TEST_F(Combat, RunningIntoARiderAheadHalvesTheBoostEvenWithoutAStrike) {
    RiderParts a = Rider("A", true, 10), b = Rider("B", true, 12);
    b.player->SetState(State::Ready);  // stays where it is
    a.player->SetBoost(1.2f);
    engine::Collider* touch = Zone(b, kTouch);
    ControllerOf(a)->OnTriggerEnter(touch);
    EXPECT_NEAR(a.player->Boost(), 0.6f, 1e-6f);
    EXPECT_EQ(a.player->Health(), 3);
    Seconds(0.55f);
    EXPECT_GT(a.player->Boost(), 0.6f);
    Seconds(0.5f);
    EXPECT_EQ(a.player->Boost(), 1);
    // A zone beside (not more than 1 unit ahead) does not slow.
    RiderParts c = Rider("C", true, 12.5f);
    ControllerOf(c)->OnTriggerEnter(touch);
    EXPECT_EQ(c.player->Boost(), 1);
}

TEST_F(Combat, OtherLayersAndOwnZonesAreIgnored) {
    RiderParts a = Rider("A", true, 10), b = Rider("B", false, 10);
    Pel::Playground::SetPlayer(b.player);
    b.player->SetAttackPose(0.5f);
    engine::Collider* reach = Zone(b, kReach);
    ControllerOf(a)->OnTriggerEnter(reach);
    ControllerOf(a)->OnTriggerEnter(BodyCollider(b));
    engine::Collider* own = Zone(a, kTouch);
    a.player->SetAttackPose(0.5f);
    ControllerOf(a)->OnTriggerEnter(own);
    EXPECT_EQ(a.player->Health(), 3);
    EXPECT_TRUE(a.player->IsControllerActive());
}

TEST_F(Combat, ThePlayerRaisesItsWeaponTowardsARiderInReach) {
    RiderParts me = Rider("Me", false, 10), bot = Rider("Bot", true, 10, 2);
    Pel::Playground::SetPlayer(me.player);
    me.player->SetWeaponDurability(1);
    engine::Collider* reach = Zone(bot, kReach);
    ControllerOf(me)->OnTriggerStay(reach);
    EXPECT_TRUE(me.player->IsReadyToAttack());
    EXPECT_TRUE(me.rightWeapon->activeSelf());  // the bot is to the right
    ControllerOf(me)->OnTriggerExit(reach);
    EXPECT_FALSE(me.player->IsReadyToAttack());
    // Not while the other rider is ready itself; never for a bot's own controller.
    bot.player->SetAttackPose(0.5f);
    ControllerOf(me)->OnTriggerStay(reach);
    EXPECT_FALSE(me.player->IsReadyToAttack());
    bot.player->SetAttackPose(0);
    ControllerOf(bot)->OnTriggerStay(Zone(me, kReach));
    EXPECT_FALSE(bot.player->IsReadyToAttack());
}

TEST_F(Combat, SlowMotionFollowsItsCurveAndEndsAtNormalTime) {
    RiderParts a = Rider("A", true, 10);
    ControllerOf(a)->StartRoutine(ControllerOf(a)->ISlowMotion(1, 0.2f));
    std::vector<float> scales{engine::Time::timeScale()};
    for (int i = 0; i < 200 && (scales.size() < 3 || scales.back() != 1); ++i) {
        Frames(1);
        scales.push_back(engine::Time::timeScale());
        EXPECT_NEAR(engine::Time::fixedDeltaTime(), scales.back() * 0.02f, 1e-7f);
    }
    auto lowest = std::min_element(scales.begin(), scales.end());
    EXPECT_NEAR(*lowest, 0.2f, 1e-6f);
    // Down, a plateau at 0.2, back up: never rising on the way down or falling on the way up.
    auto firstLow = std::find_if(scales.begin(), scales.end(), [](float s) { return s < 0.2f + 1e-6f; });
    auto lastLow =
        std::find_if(scales.rbegin(), scales.rend(), [](float s) { return s < 0.2f + 1e-6f; }).base();
    EXPECT_TRUE(std::is_sorted(scales.begin(), firstLow, std::greater<float>()));
    EXPECT_TRUE(std::is_sorted(lastLow, scales.end()));
    EXPECT_LE(*std::max_element(scales.begin(), scales.end()), 1.0f);
    EXPECT_GT(lastLow - firstLow, 3);
    EXPECT_EQ(scales.back(), 1);
    EXPECT_EQ(engine::Time::fixedDeltaTime(), 0.02f);
}

TEST_F(Combat, SlowMotionWaitsOutAPauseAndARemovedBodyRestoresNormalTime) {
    RiderParts a = Rider("A", true, 10);
    ControllerOf(a)->StartRoutine(ControllerOf(a)->ISlowMotion(1, 0.2f));
    Frames(3);
    ASSERT_LT(engine::Time::timeScale(), 1);
    engine::Time::SetTimeScale(0);  // the pause popup
    Frames(30);
    EXPECT_EQ(engine::Time::timeScale(), 0);
    engine::Time::SetTimeScale(1);
    Frames(2);
    EXPECT_LT(engine::Time::timeScale(), 1);
    engine::Destroy(a.player->gameObject());
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_EQ(engine::Time::fixedDeltaTime(), 0.02f);
    Frames(5);
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

// The campaign's pause (time scale 0 under the popup until its answer) anywhere in a slow
// motion, up to its last frames, leaves the rest of it as it was: the same speed and step after
// every frame that runs, and a game that stays frozen under the popup.
TEST_F(Combat, APauseAnywhereInASlowMotionLeavesTheRestOfItAsItWas) {
    Pel::CampainLogic::StartGame();  // installs the campaign's pause
    auto speeds = [&](int pauseAfter) {
        RiderParts a = Rider("A", true, 10);
        ControllerOf(a)->StartRoutine(ControllerOf(a)->ISlowMotion(1, 0.2f));
        std::vector<std::pair<float, float>> seen;
        for (int frame = 0; frame < 250; ++frame) {
            if (frame == pauseAfter) {
                Pel::PlayInfo::onLeave(nullptr);
                for (int i = 0; i < 30; ++i) {
                    Frames(1);
                    EXPECT_EQ(engine::Time::timeScale(), 0) << "frozen under the popup";
                }
                EXPECT_TRUE(rec.pauseClose);
                if (rec.pauseClose) rec.pauseClose(false);
            }
            Frames(1);
            seen.emplace_back(engine::Time::timeScale(), engine::Time::fixedDeltaTime());
        }
        engine::Destroy(a.player->gameObject());
        Frames(1);
        return seen;
    };
    const auto plain = speeds(-1);
    const auto slowed = std::find_if(plain.rbegin(), plain.rend(), [](auto s) { return s.first < 1; });
    ASSERT_NE(slowed, plain.rend());
    const int last = static_cast<int>(plain.rend() - slowed) - 1;  // the last slowed frame
    ASSERT_LT(last, 240) << "the slow motion is over within the frames looked at";
    EXPECT_EQ(plain.back(), std::make_pair(1.0f, 0.02f));
    for (int at : {0, 10, last / 2, last, last + 1, last + 2}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(speeds(at), plain);
    }
}

class PickUps : public Combat {
protected:
    Pel::PickUp* Make(PickUpSpawner::PickUpType type, bool oneTime = true, bool forBots = true) {
        Object* o = Object::Create("PickUp");
        o->SetLayer(kPickUp);
        o->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
        auto* p = o->AddComponent<Pel::PickUp>();
        p->type = type;
        p->isOneTime = oneTime;
        p->isAvailableForBots = forBots;
        return p;
    }
};

TEST_F(PickUps, EachTypeActsOnTheRiderThatTouchesIt) {
    tuning.deceleratorBoostPower = 0.5f;
    Object* w = Object::Create("Crowbar");
    auto* weapon = w->AddComponent<Pel::Weapon>();
    weapon->SetDamagePower(2);
    // (type, rider is a bot, rider's state, health after, boost after, power after, vibrations)
    const struct {
        PickUpSpawner::PickUpType type;
        bool bot;
        State state;
        int health;
        float boost;
        int power;
        int vibrations;
    } cases[] = {
        {PickUpSpawner::PickUpType::Heal, false, State::Riding, 3, 1, 1, 1},
        {PickUpSpawner::PickUpType::Heal, false, State::Win, 2, 1, 1, 0},  // the player no longer rides
        {PickUpSpawner::PickUpType::Heal, true, State::Riding, 3, 1, 1, 1},
        {PickUpSpawner::PickUpType::Accelerator, false, State::Riding, 2, 1.2f, 3, 1},
        {PickUpSpawner::PickUpType::Accelerator, true, State::Riding, 2, 1.2f, 1, 1},
        {PickUpSpawner::PickUpType::Decelerator, true, State::Riding, 1, 0.5f, 1, 1},
        {PickUpSpawner::PickUpType::Decelerator, false, State::Win, 2, 0.5f, 1, 1},  // slowed, unhurt
        {PickUpSpawner::PickUpType::Crowbar, false, State::Riding, 2, 1, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " bot " << c.bot);
        rec.vibrations.clear();
        RiderParts me = Rider("Me", false, 0);
        Pel::Playground::SetPlayer(me.player);
        RiderParts r = c.bot ? Rider("Bot", true, 5) : me;
        r.player->TakeDamage(1);
        r.player->SetState(c.state);
        if (!c.bot) me.player->SetState(c.state);
        Pel::PickUp* p = Make(c.type);
        p->weapon = weapon;
        p->OnTriggerEnter(BodyCollider(r));
        EXPECT_EQ(r.player->Health(), c.health);
        EXPECT_NEAR(r.player->Boost(), c.boost, 1e-6f);
        EXPECT_EQ(r.player->DamagePower(), c.power);
        EXPECT_EQ(static_cast<int>(rec.vibrations.size()), c.vibrations);
        for (int v : rec.vibrations)
            EXPECT_EQ(v, 25);
        // Taken, whatever it did: gone half a second later.
        engine::Ref<Object> obj = p->gameObject();
        Seconds(0.45f);
        EXPECT_TRUE(obj);
        Seconds(0.1f);
        EXPECT_FALSE(obj);
        engine::Destroy(me.player->gameObject());
        if (c.bot) engine::Destroy(r.player->gameObject());
        Seconds(1.2f);  // speed changes end
    }
}

TEST_F(PickUps, WhoMayTakeItAndHowOftenItWorks) {
    RiderParts me = Rider("Me", false, 0), bot = Rider("Bot", true, 5), other = Rider("Other", true, 5);
    Pel::Playground::SetPlayer(me.player);
    for (auto* r : {&me, &bot, &other})
        r->player->TakeDamage(2);

    Pel::PickUp* playersOnly = Make(PickUpSpawner::PickUpType::Heal, true, false);
    playersOnly->OnTriggerEnter(BodyCollider(bot));
    EXPECT_EQ(bot.player->Health(), 1);

    // Bodies outside the rider layer, and colliders without a controller, are ignored.
    bot.body->SetLayer(kTouch);
    Pel::PickUp* heal = Make(PickUpSpawner::PickUpType::Heal);
    heal->OnTriggerEnter(BodyCollider(bot));
    EXPECT_EQ(bot.player->Health(), 1);
    Object* stray = Object::Create("Stray");
    stray->SetLayer(kRider);
    heal->OnTriggerEnter(stray->AddComponent<engine::SphereCollider>());

    // A one-time pick-up taken twice within half a second works for both.
    heal->OnTriggerEnter(BodyCollider(me));
    Seconds(0.2f);
    heal->OnTriggerEnter(BodyCollider(other));
    EXPECT_EQ(me.player->Health(), 2);
    EXPECT_EQ(other.player->Health(), 2);
    engine::Ref<Object> healObject = heal->gameObject();
    Seconds(0.5f);
    EXPECT_FALSE(healObject);

    // A one-time pick-up serves each rider once: a steering rider that leaves and re-enters
    // its volume in the last half second is not struck again, while another rider still is.
    tuning.deceleratorBoostPower = 0.5f;
    for (auto* r : {&me, &other})
        r->player->Heal(3);
    Pel::PickUp* barrel = Make(PickUpSpawner::PickUpType::Decelerator);
    for (int entry = 0; entry < 3; ++entry) {
        barrel->OnTriggerEnter(BodyCollider(me));
        Seconds(0.1f);
    }
    EXPECT_EQ(me.player->Health(), 2) << "struck once, not once per entry";
    barrel->OnTriggerEnter(BodyCollider(other));
    EXPECT_EQ(other.player->Health(), 2);
    Seconds(1.2f);  // speed changes end

    // One that is not one-time stays and works for every entry.
    Pel::PickUp* lasting = Make(PickUpSpawner::PickUpType::Heal, false);
    for (int i = 0; i < 2; ++i) {
        lasting->OnTriggerEnter(BodyCollider(me));
        Seconds(0.6f);
    }
    EXPECT_EQ(me.player->Health(), 3);
    EXPECT_TRUE(engine::Ref<Object>(lasting->gameObject()));
}

TEST_F(PickUps, ARampThrowsARiderBodyUpwards) {
    tuning.rampJumpForce = 10;
    RiderParts r = Rider("Me", false, 0);
    auto* rb = r.body->AddComponent<engine::Rigidbody>();
    rb->SetUseGravity(false);
    Object* ramp = Object::Create("Ramp");
    ramp->SetLayer(kRamp);
    ramp->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
    auto* jump = ramp->AddComponent<Pel::JumpForce>();
    jump->OnTriggerEnter(BodyCollider(r));
    EXPECT_NEAR(rb->velocity().y, 10, 1e-4f);  // impulse 10 on a body of 1 kg
    // Not a rider's body: nothing.
    Object* crate = Object::Create("Crate");
    crate->SetLayer(kRider);
    auto* crateBody = crate->AddComponent<engine::Rigidbody>();
    crateBody->SetUseGravity(false);
    jump->OnTriggerEnter(crate->AddComponent<engine::BoxCollider>());
    EXPECT_EQ(crateBody->velocity().y, 0);
}

TEST_F(Combat, ThePhysicsWorldDeliversAStrikeWhenABotRunsIntoTheReadyPlayer) {
    engine::PhysicsWorld::Instance();
    RiderParts me = Rider("Me", false, 10, 0), bot = Rider("Bot", true, 6, 0);
    Pel::Playground::SetPlayer(me.player);
    bot.player->SetState(State::Ready);  // moved by the test, not by its own steps
    for (RiderParts* r : {&me, &bot})
        r->body->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    Zone(me, kTouch, {0, 0, 0})->GetComponent<engine::SphereCollider>()->SetRadius(1.5f);
    me.player->SetAttackPose(0.5f);
    // The bot closes in from behind while the player stands still.
    for (int i = 0; i < 200 && bot.player->Health() == 3; ++i) {
        bot.player->transform()->Translate({0, 0, 0.05f}, false);
        engine::Engine::Instance().RunFrame();
        me.player->SetAttackPose(0.5f);
    }
    EXPECT_EQ(bot.player->Health(), 2);
    EXPECT_EQ(Count("damage"), 1);
}

}  // namespace
