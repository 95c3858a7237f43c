/*
 * Tests of particle systems that run the headless engine for a set number of frames and then count
 * or inspect the live particles. A frame is 1/60 s, so expected counts follow from rate, burst
 * times and lifetime. Most tests take an idle system from Make, change its settings and then start
 * it with Play or Emit. The last ones read settings from JSON into a template and look at the copy
 * that Instantiate makes. The scene is shared, so it is emptied around each test.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ProceduralTextures.h"

using namespace engine;

namespace {

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
    }
    void TearDown() override { Scene::Current().Reset(); }
    // A system that is not yet playing (settings are made before it starts).
    ParticleSystem* Make() {
        Object* o = Object::Create("Fx");
        // The object is inactive while the component is added, so that playing on awake can be
        // switched off before the system wakes.
        o->SetActive(false);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        // A fixed seed makes runs repeatable. All systems made here share it, which the test
        // comparing two systems relies on.
        ps->useAutoRandomSeed = false;
        ps->randomSeed = 7;
        o->SetActive(true);
        return ps;
    }
    static void Frames(int n) { Engine::Instance().Run(n); }
};

TEST_F(ParticleSystemTest, RateBurstsAndLifetimes) {
    auto* ps = Make();
    ps->main.startLifetime = 0.5f;
    ps->main.duration = 10;
    ps->emission.rateOverTime = 30;
    // A burst is its time, least and greatest count, number of cycles and the interval between
    // them. With one cycle the interval has no effect.
    ps->emission.bursts = {{0.25f, 5, 5, 1, 0.01f}};
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    Frames(12);  // 0.2 s: 6 from the rate, burst not yet
    EXPECT_EQ(ps->particleCount(), 6);
    Frames(6);  // 0.3 s: 9 from the rate plus the burst of 5
    EXPECT_EQ(ps->particleCount(), 14);
    Frames(42);  // 1.0 s: only the last 0.5 s of rate particles live
    // 30 a second for 0.5 s makes 15; the burst from 0.25 s ended at 0.75 s. The tolerance of one
    // allows for a particle right at the end of its life.
    EXPECT_NEAR(ps->particleCount(), 15, 1);

    // Every live particle is younger than its lifetime and readable by code.
    std::vector<ParticleSystem::Particle> live;
    EXPECT_EQ(ps->GetParticles(live), ps->particleCount());
    for (auto& p : live) {
        EXPECT_GT(p.remainingLifetime, 0);
        // Equality is allowed because a particle that was only just emitted may have its whole
        // lifetime left.
        EXPECT_LE(p.remainingLifetime, p.startLifetime);
    }

    // Stop: no more emission; the rest die out; then the system counts as stopped.
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    // Between playing and stopped there is a third condition: emission has ended but live
    // particles remain. Code that waits for the effect to finish must ask isStopped or IsAlive,
    // not isPlaying.
    EXPECT_FALSE(ps->isStopped());
    EXPECT_TRUE(ps->IsAlive());
    // 31 frames are about 0.517 s, just over the 0.5 s lifetime, so even a particle from the last
    // frame before Stop is gone.
    Frames(31);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, OneCycleWithoutLoopEndsByItself) {
    auto* ps = Make();
    ps->main.loop = false;
    ps->main.duration = 0.5f;
    ps->main.startLifetime = 0.25f;
    ps->emission.rateOverTime = 0;
    ps->emission.bursts = {{0, 3, 3, 2, 0.2f}};  // at 0 and 0.2 s
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 3);
    Frames(12);
    EXPECT_EQ(ps->particleCount(), 6);  // 0.22 s: both bursts live
    // 17 frames in all, about 0.283 s. The first burst ended at 0.25 s, while the second lives
    // until about 0.45 s.
    Frames(4);
    EXPECT_EQ(ps->particleCount(), 3);  // 0.28 s: the first three ended
    Frames(30);
    EXPECT_EQ(ps->particleCount(), 0);
    // At about 0.78 s both the 0.5 s cycle and the last particle are over, so the system stops
    // without a call to Stop.
    EXPECT_TRUE(ps->isStopped());
    // Playing again starts a new cycle.
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 3);
}

TEST_F(ParticleSystemTest, MovesWithSpeedAndGravityAndFadesOverLife) {
    auto* ps = Make();
    ps->shape.enabled = false;  // from the origin along +z
    ps->main.startSpeed = 2;
    ps->main.startLifetime = 2;
    ps->main.startSize = 3;
    ps->main.gravityModifier = 1;
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->colorOverLifetime.enabled = true;
    // The first list holds colour keys and the second alpha keys: white throughout, with alpha
    // falling from 1 to 0.
    ps->colorOverLifetime.color = Gradient({{Color::White(), 0}, {Color::White(), 1}}, {{1, 0}, {0, 1}});
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = AnimationCurve::Linear(0, 1, 1, 0);
    ps->transform()->SetPosition({10, 0, 0});
    // Emit works without Play. The system's own emission stays off, so there is exactly one
    // particle, and it still moves and ages.
    ps->Emit(1);
    Frames(60);  // 1 s
    ASSERT_EQ(ps->particleCount(), 1);
    const auto& p = ps->particles()[0];
    EXPECT_NEAR(p.position.x, 10, 1e-4);
    EXPECT_NEAR(p.position.z, 2, 1e-3);
    // The exact fall is 4.905. Adding speed before position in steps of 1/60 s would give about
    // 4.987, well within the tolerance.
    EXPECT_NEAR(p.position.y, -0.5f * 9.81f, 0.2f);  // stepped integration
    EXPECT_NEAR(p.age01(), 0.5f, 1e-3);
    EXPECT_NEAR(p.GetCurrentColor(*ps).a, 0.5f, 1e-3);
    // Halfway through its life the curve gives 0.5, and 3 * 0.5 = 1.5.
    EXPECT_NEAR(p.GetCurrentSize(*ps), 1.5f, 1e-3);
}

TEST_F(ParticleSystemTest, CapsClearsPausesAndSimulates) {
    auto* ps = Make();
    ps->main.maxParticles = 10;
    ps->Emit(25);
    // Particles over the cap are dropped, not kept for later.
    EXPECT_EQ(ps->particleCount(), 10);
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);

    // One particle per frame, and a lifetime too long for any to die, so from here the count tells
    // how much time the system has simulated.
    ps->emission.rateOverTime = 60;
    ps->main.startLifetime = 100;
    ps->main.maxParticles = 1000;
    ps->Play();
    Frames(10);
    int n = ps->particleCount();
    ps->Pause();
    Frames(10);
    EXPECT_EQ(ps->particleCount(), n);
    EXPECT_TRUE(ps->isPaused());
    ps->Play();
    Frames(10);
    // Play after Pause carries on. Had it started again from empty, ten frames would only have
    // brought the count back to about n.
    EXPECT_GT(ps->particleCount(), n);

    // Simulate advances at once and leaves the system held, so frames do not add to it.
    ps->Simulate(1.0f, true, true);
    EXPECT_NEAR(ps->particleCount(), 60, 1);
    EXPECT_TRUE(ps->isPaused());
    Frames(10);
    EXPECT_NEAR(ps->particleCount(), 60, 1);
    // Without a restart the half second is added to what is there: 60 + 30 = 90.
    ps->Simulate(0.5f, true, false);
    EXPECT_NEAR(ps->particleCount(), 90, 1);

    // Game time: a time scale of 0 freezes it, unless it runs on unscaled time.
    ps->Play();
    Time::SetTimeScale(0);
    Frames(10);
    EXPECT_NEAR(ps->particleCount(), 90, 1);
    ps->main.useUnscaledTime = true;
    Frames(10);
    EXPECT_NEAR(ps->particleCount(), 100, 1);
    // The time scale is global, so it is put back for the tests that follow.
    Time::SetTimeScale(1);
}

TEST_F(ParticleSystemTest, SameSeedSameParticlesAndPlayOnAwake) {
    auto* a = Make();
    auto* b = Make();
    for (auto* ps : {a, b}) {
        // Speed, size and the place on the sphere are drawn at random for each particle, so the
        // exact matches below need both systems to draw the same numbers in the same order.
        ps->main.startSpeed = MinMax(1, 5);
        ps->main.startSize = MinMax(0.5f, 2);
        ps->shape.shapeType = ParticleSystemShapeType::Sphere;
        ps->Play();
        ps->Emit(20);
    }
    ASSERT_EQ(a->particleCount(), b->particleCount());
    for (int i = 0; i < a->particleCount(); ++i) {
        EXPECT_EQ(a->particles()[i].position, b->particles()[i].position);
        EXPECT_EQ(a->particles()[i].startSize, b->particles()[i].startSize);
    }
    // A template's system plays when its copy becomes active, and reads its settings by name.
    Object* t = Object::CreateTemplate("FxTemplate");
    auto* ps = t->AddComponent<ParticleSystem>();
    ASSERT_TRUE(Resources::ReadComponent(
        *ps, Json::parse(R"({"main": {"startLifetime": {"min": 1, "max": 2}, "maxParticles": 5},
                             "emission": {"rateOverTime": 0, "bursts": [{"time": 0, "minCount": 5, "maxCount": 5}]}})"),
        "test"));
    Object* copy = Instantiate(t);
    auto* live = copy->GetComponent<ParticleSystem>();
    // Nothing called Play: unlike the systems from Make, this one keeps the default of playing
    // when it awakes.
    EXPECT_TRUE(live->isPlaying());
    EXPECT_EQ(live->main.maxParticles, 5);
    EXPECT_FLOAT_EQ(live->main.startLifetime.max, 2);
    Frames(1);
    EXPECT_EQ(live->particleCount(), 5);
    copy->SetActive(false);
    // Deactivating the object removes its live particles at once; they do not play out.
    EXPECT_EQ(live->particleCount(), 0);
}

TEST_F(ParticleSystemTest, ARendererNamingATextureDrawsItsParticlesWithIt) {
    // Reads the JSON into a renderer on a template and returns the renderer of a copy, so the
    // material is checked where it is used and not on the template.
    auto made = [](const char* json) {
        Object* t = Object::CreateTemplate("Puff");
        auto* r = t->AddComponent<ParticleSystemRenderer>();
        EXPECT_TRUE(Resources::ReadComponent(*r, Json::parse(json), "test"));
        return Instantiate(t)->GetComponent<ParticleSystemRenderer>();
    };
    ParticleSystemRenderer* a = made(R"({"texture": "Generated/Glow"})");
    ParticleSystemRenderer* b = made(R"({"texture": "Generated/Glow"})");
    ASSERT_TRUE(a->material);
    EXPECT_EQ(a->material->mainTexture, ProceduralTextures::Get("Glow"));
    EXPECT_EQ(a->material->shader, Material::DefaultParticle()->shader);
    // Both hold the same material object, so changing it through one renderer would change the
    // other too.
    EXPECT_EQ(a->material, b->material) << "one material per picture";
    EXPECT_FALSE(made("{}")->material) << "the default particle material";
    {
        Log::Capture quiet;
        // An unknown texture leaves the material unset, the same result as naming no texture.
        EXPECT_FALSE(made(R"({"texture": "Generated/NoSuchThing"})")->material);
    }
}

}  // namespace
