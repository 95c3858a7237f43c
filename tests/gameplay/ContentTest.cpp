// The game's own content: the campaign's level definitions, the rider templates, the road
// segments of every theme, the pick-up templates, and whole levels played headless.

#include <set>
#include <string>

#include "GameplayFixture.h"
#include "PlayDriver.h"
#include "engine/core/Resources.h"
#include "engine/physics/PhysicsWorld.h"
#include "gameplay/PickUp.h"

using namespace gameplaytest;
using Pel::Factory;
using Pel::PickUpSpawner;
using State = Pel::Player::StateMode;

// PlayDriver.h only declares the driver, so the registration stands here in a source file, outside
// any namespace and with the type's full name.
PEL_REGISTER_TYPE(gameplaytest::PlayDriver, "Test.PlayDriver");

namespace {

// The file counts below are compared for equality, so adding a level, rider or segment file means
// changing these. They also bound the indices: bots 0 to 3, segments 0 to 4.
constexpr int kLevels = 12, kRiders = 4, kSegmentsPerTheme = 5;

class Content : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        engine::PhysicsWorld::Instance();
        // This has to follow the base set-up, which points the same door at the fixture's own
        // tuning record.
        Pel::Host::Installed().gameplay = nullptr;  // the shipped tuning
    }
};

// Walks the levels in playing order and carries the last level's bot count and reward along, so
// each level is judged against the one before it.
TEST_F(Content, TheCampaignGrowsFromTwoBotsToTenWithReachableTargets) {
    std::set<int> themes;
    int previousBots = 0, previousReward = 0;
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE(level);
        Pel::LevelConfig* config = Factory::Levels::Load(level);
        // An assert, because the lines below read through the pointer; a level that fails to load
        // ends the whole test.
        ASSERT_TRUE(config);
        EXPECT_EQ(config->index, level);  // the designer's number is the campaign step it plays at
        int bots = static_cast<int>(config->bots.size());
        // The bot count may stay level from one step to the next but may not fall, while the
        // reward below has to rise strictly.
        EXPECT_GE(bots, previousBots);
        EXPECT_GE(config->killCountToWin, 1);
        EXPECT_LE(config->killCountToWin, bots);
        // The reward is the win score plus the score of the knock-outs needed: 100 + 2 × 20 = 140
        // would oblige the next level to pay more than 140.
        EXPECT_GT(config->winScore + config->killCountToWin * config->killScore, previousReward);
        previousReward = config->winScore + config->killCountToWin * config->killScore;
        previousBots = bots;
        ASSERT_FALSE(config->segments.empty());
        EXPECT_EQ(config->segments[0], 0);  // riders start on the theme's straight
        for (int s : config->segments)
            EXPECT_TRUE(s >= 0 && s < kSegmentsPerTheme);
        for (int b : config->bots)
            EXPECT_TRUE(b >= 0 && b < kRiders);
        EXPECT_GT(config->maxDuration, 0);
        themes.insert(config->theme);
        if (level == 1) {
            EXPECT_EQ(bots, 2);
        }
        if (level == kLevels) {
            EXPECT_EQ(bots, 10);
        }
    }
    EXPECT_GE(themes.size(), 3u);
    // The loop stops at kLevels, so only this count notices an extra level file.
    EXPECT_EQ(Pel::Host::ListResources(Factory::Levels::path, false).size(), static_cast<size_t>(kLevels));
}

TEST_F(Content, RiderTemplatesCarryEveryPartOfARider) {
    ASSERT_EQ(Pel::Host::ListResources(Factory::Players::path, false).size(), static_cast<size_t>(kRiders));
    for (int i = 0; i < kRiders; ++i) {
        SCOPED_TRACE(i);
        // Template 0 is built as the player and the others as bots, all at the origin without a
        // parent.
        Pel::Player* p = Factory::Players::Create(i, nullptr, {0, 0, 0}, i > 0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->IsBot(), i > 0);
        ASSERT_TRUE(p->ChildObject());
        engine::Object* body = p->ChildObject()->gameObject();
        EXPECT_EQ(body->layer(), kRider);
        EXPECT_TRUE(body->GetComponent<engine::Rigidbody>());
        EXPECT_TRUE(body->GetComponent<engine::Collider>());
        auto* cc = body->GetComponent<Pel::CollisionController>();
        ASSERT_TRUE(cc);
        // The body's link back has to name this very rider, because hits on the body are passed on
        // through it.
        EXPECT_EQ(cc->Player(), p);
        EXPECT_TRUE(p->visual && p->characterAnimator && p->rightHandWeapon && p->leftHandWeapon);
        EXPECT_TRUE(p->acceleratorEffectObject);
        EXPECT_TRUE(p->readyToAttackEffect);
        EXPECT_TRUE(p->damageParticle);
        EXPECT_TRUE(p->deathParticle);
        EXPECT_FALSE(p->rightHandWeapon->activeSelf());
        EXPECT_FALSE(p->leftHandWeapon->activeSelf());
        EXPECT_FALSE(p->acceleratorEffectObject->activeSelf());
        // One bar object stands for one health point, so a template with three bars has to start
        // with health 3.
        ASSERT_EQ(static_cast<int>(p->HealthBars().size()), p->Health());
        for (auto& bar : p->HealthBars())
            EXPECT_TRUE(bar);
        // Reach and touch zones are direct children of the body, in their own layers.
        std::set<int> zoneLayers;
        // Only trigger colliders count here; other children are passed over. The set comparison
        // wants both layers and no third one, so a trigger left in the pick-up layer would give
        // {10, 11, 12} and fail.
        for (engine::Transform* child : p->ChildObject()->children())
            if (auto* c = child->gameObject()->GetComponent<engine::Collider>(); c && c->isTrigger())
                zoneLayers.insert(child->gameObject()->layer());
        EXPECT_EQ(zoneLayers, (std::set<int>{kTouch, kReach}));
        engine::Destroy(p->gameObject());
    }
}

// Pick-up types and ramps are gathered over the five segments of a theme together, so a single
// segment may lack some of them.
TEST_F(Content, EveryThemeHasFiveSegmentsWithPickUpsOfAllTypesARampAndAnEnd) {
    for (int theme = 0; theme < 3; ++theme) {
        SCOPED_TRACE(theme);
        auto files = Pel::Host::ListResources(Factory::Roads::ThemeFolder(theme), false);
        ASSERT_EQ(files.size(), static_cast<size_t>(kSegmentsPerTheme));
        std::set<int> types;
        int ramps = 0;
        for (auto& file : files) {
            Road* road = engine::Resources::Load<Road>(file);
            ASSERT_TRUE(road) << file;
            EXPECT_EQ(road->width, 10);
            auto* spline = road->GetComponent<Tavrik::Spline::Spline>();
            ASSERT_TRUE(spline);
            // No frame runs in this test, so the spline is built by hand before its length is
            // read.
            spline->Create();
            EXPECT_GT(spline->Length(), 50) << file;
            for (auto* s : road->GetComponentsInChildren<PickUpSpawner>(true))
                types.insert(static_cast<int>(s->type));
            ramps += static_cast<int>(road->GetComponentsInChildren<Pel::JumpForce>(true).size());
        }
        // The numbers are the pick-up enum's values. Equality also rejects a spot whose type lies
        // outside the four.
        EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3}));
        EXPECT_GE(ramps, 1);
        Road* end = Factory::Roads::CreateEnd(nullptr, theme);
        ASSERT_TRUE(end);
        // The list holds just the end piece: loaded segment templates do not enter it, and the
        // previous theme's end has left it through the Destroy below, without a frame in between.
        EXPECT_EQ(Road::all().size(), 1u);
        engine::Destroy(end->gameObject());
    }
    // A theme without content gives null instead of falling back to another theme.
    EXPECT_EQ(Factory::Roads::CreateEnd(nullptr, 9), nullptr);
}

TEST_F(Content, PickUpSpotsCreateTheirPickUpOnTheirFirstFrame) {
    for (auto type : {PickUpSpawner::PickUpType::Heal, PickUpSpawner::PickUpType::Accelerator,
                      PickUpSpawner::PickUpType::Decelerator, PickUpSpawner::PickUpType::Crowbar}) {
        Object* spotObject = Object::Create("Spot");
        spotObject->transform()->SetPosition({3, 0, 40});
        // The type is set before the first frame, since that is when the spot reads it to create
        // its pick-up.
        spotObject->AddComponent<PickUpSpawner>()->type = type;
        Frames(1);
        auto* pickUp = spotObject->GetComponentInChildren<Pel::PickUp>();
        ASSERT_TRUE(pickUp) << PickUpSpawner::TypeName(type);
        EXPECT_EQ(pickUp->type, type);
        EXPECT_EQ(pickUp->gameObject()->layer(), kPickUp);
        EXPECT_TRUE(pickUp->GetComponent<engine::Collider>()->isTrigger());
        ExpectNear(pickUp->transform()->position(), {3, 0, 40});
        // Compared as two booleans, so a crowbar without a weapon fails and so does any other
        // pick-up with one.
        EXPECT_EQ(static_cast<bool>(pickUp->weapon), type == PickUpSpawner::PickUpType::Crowbar);
    }
}

// Every level builds from the shipped content, plays for a while without a logged error, and
// the autopilot wins the first campaign levels.
TEST_F(Content, TheShippedDeceleratorSlowsWithItsOwnEffectAndSound) {
    const Pel::Model::Gameplay& g = Pel::Host::Gameplay();
    ASSERT_LT(g.deceleratorBoostPower, 1.0f);
    ASSERT_GT(g.deceleratorBoostPower, 0.0f);
    Pel::Player* me = Factory::Players::Create(0, nullptr, {0, 0, 0}, false);
    ASSERT_TRUE(me);
    Pel::Playground::SetPlayer(me);
    me->SetState(State::Riding);
    Pel::PickUp* barrel = Factory::PickUps::Create(nullptr, PickUpSpawner::PickUpType::Decelerator);
    ASSERT_TRUE(barrel);
    engine::Collider* body = me->ChildObject()->gameObject()->GetComponent<engine::Collider>();
    barrel->OnTriggerEnter(body);
    EXPECT_NEAR(me->Boost(), g.deceleratorBoostPower, 1e-6f);
    EXPECT_FALSE(me->acceleratorEffectObject.Get()->activeSelf()) << "not the accelerator's effect";
    EXPECT_EQ(Count("accel"), 0) << "not the accelerator's sound";
    EXPECT_EQ(Count("obstacle"), 1);
    EXPECT_EQ(me->Health(), 2);
}

// Sideways motion and knock-back on the shipped tuning: a full steer moves the body a fraction
// of a unit per physics step, and a knock-back throws a rider a few units, not across the road.
TEST_F(Content, TheShippedTuningMovesRidersSmoothly) {
    const Pel::Model::Gameplay& g = Pel::Host::Gameplay();
    const float fullStep = g.sideMoveSpeed * g.sideMoveSpeed;  // a full drag held: Value = sideMoveSpeed
    EXPECT_LE(fullStep, 0.25f);
    EXPECT_GE(fullStep * 50, 5.0f) << "still crosses half the road in a second";
    // The push decays linearly over the lock: its sum is about half its first step times the steps.
    const float throwDistance = g.sideMoveSpeed * g.hitForce * g.disableControllerDuration * 50 / 2;
    EXPECT_GT(throwDistance, 1.5f);
    EXPECT_LT(throwDistance, 0.6f * g.roadWidth);
    EXPECT_LE(g.sideMoveSpeed * g.hitForce, 0.5f) << "no jump on the first step of a knock-back";
    EXPECT_GE(g.baseSpeed, 8.0f);
}

TEST_F(Content, EveryLevelPlaysHeadlessAndTheFirstLevelsAreWon) {
    int profileLevel = 1;
    Pel::Host::Installed().profileLevel = [&] { return profileLevel; };
    for (profileLevel = 1; profileLevel <= kLevels; ++profileLevel) {
        SCOPED_TRACE(profileLevel);
        // The first levels are played out; a lost one is played again, as the campaign does
        // (they are meant to be lost now and then, never to be unwinnable).
        const int attempts = profileLevel <= 2 ? 3 : 1;
        bool won = false;
        std::string lost;
        for (int attempt = 0; attempt < attempts && !won; ++attempt) {
            engine::Log::Capture cap;
            Pel::CampainLogic::ResetGame();
            ASSERT_TRUE(Pel::Playground::Player());
            Pel::CampainLogic::StartGame();
            auto* driver = Object::Create("Driver")->AddComponent<PlayDriver>();
            const float start = engine::Time::time();
            const float limit = profileLevel <= 2 ? 240.0f : 20.0f;
            while (!driver->won && engine::Time::time() - start < limit &&
                   Pel::Playground::Player()->State() == State::Riding)
                Frames(60);
            EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
            won = driver->won;
            if (!won) {
                lost += " (kills " + std::to_string(Pel::PlayInfo::stats.KillCount()) + " of " +
                        std::to_string(Pel::PlayInfo::level.killCountToWin) + ", health " +
                        std::to_string(Pel::Playground::Player()->Health()) + ")";
            }
            // The body rides on the road surface, not below it.
            float height = Pel::Playground::Player()->ChildObject()->localPosition().y;
            EXPECT_GT(height, -0.5f);
            EXPECT_LT(height, 4.0f);
            engine::Destroy(driver->gameObject());
        }
        if (profileLevel <= 2) {
            EXPECT_TRUE(won) << "lost every attempt:" << lost;
        }
    }
}

}  // namespace

namespace {

// The player's rider riding the centre lane of the theme's straight and ramp segments: it
// takes up the crowbar lying in its lane, and the ramp throws it up and physics brings it back
// down onto the road.
TEST_F(Content, TheCentreLaneTakesTheCrowbarAndTheRampThrowsTheRiderUp) {
    // Content's set-up took the tuning door away. Defaults with a fixed speed go back in, so the
    // jump does not depend on the shipped tuning.
    tuning = Pel::Config::Gameplay();
    tuning.baseSpeed = 15;
    Pel::Host::Installed().gameplay = &tuning;
    Pel::PlayInfo::level.theme = 0;
    // The play state is filled by hand and loaded directly, because ResetGame would copy a level
    // definition over it.
    Pel::PlayInfo::level.segments = {0, 4, 0};
    Pel::PlayInfo::players = {Pel::Info::Player{}};
    Pel::Playground::Instance()->Load();
    Pel::CampainLogic::StartGame();
    auto* driver = Object::Create("Driver")->AddComponent<PlayDriver>();
    // With the autopilot off the steering value stays 0, which holds the rider in the centre lane.
    driver->autopilot = false;
    Pel::Player* me = Pel::Playground::Player();
    ASSERT_TRUE(me);
    float highest = 0;
    bool armed = false;
    // The loop has no time limit, and the distance wraps to 0 at the road's end, so the three
    // segments must together be longer than 175. Height and power are sampled every frame because
    // both may pass between two coarser looks.
    while (me->ForwardPosition() < 175) {
        Frames(1);
        highest = std::max(highest, me->ChildObject()->localPosition().y);
        armed = armed || me->DamagePower() == 3;
    }
    EXPECT_TRUE(armed);
    EXPECT_GT(highest, 1.0f);
    // Two more seconds let the rider land and settle before its height is compared with the
    // road's.
    Seconds(2);
    EXPECT_NEAR(me->ChildObject()->localPosition().y, 0, 0.1f);
}

}  // namespace
