/*
 * Checks how rendered frames drive updates and fixed steps through the scaled clock, and that a
 * startup hook runs once even when its moment is raised twice.
 */
#include "CoreFixture.h"
#include "engine/core/Object.h"

using namespace engine;

namespace {
struct Counter : Component {
    int fixed = 0, updates = 0;
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++updates; }
};
class Loop : public CoreTest {};
}  // namespace

TEST_F(Loop, FixedStepsFollowTheScaledAccumulator) {
    Counter* c = Object::Create("A")->AddComponent<Counter>();
    Frames(60);  // one virtual second
    EXPECT_EQ(c->updates, 60);
    // One second holds 50 steps of 0.02 s; at half scale the next 60 frames cover 0.5 s and add
    // only 25.
    EXPECT_EQ(c->fixed, 50);
    EXPECT_NEAR(Time::time(), 1.0, 1e-4);
    Time::SetTimeScale(0.5f);
    Frames(60);
    EXPECT_EQ(c->fixed, 75);
    EXPECT_NEAR(Time::time(), 1.5, 1e-4);
    EXPECT_NEAR(Time::unscaledTime(), 2.0, 1e-4);
    Time::SetTimeScale(0);
    Frames(10);
    EXPECT_EQ(c->fixed, 75);
    Time::SetTimeScale(1);
    Time::SetFixedDeltaTime(0.01f);
    Frames(60);
    // One second at 0.01 s adds 100 steps to 75; the tolerance allows for a step falling just
    // across a frame boundary.
    EXPECT_NEAR(c->fixed, 175, 1);
}

TEST_F(Loop, StartupHooksRunOncePerMoment) {
    // Registered below at static initialisation.
    extern int hookRuns;
    Startup::Run(StartupMoment::AfterSceneLoad);
    Startup::Run(StartupMoment::AfterSceneLoad);
    EXPECT_EQ(hookRuns, 1);
}

int hookRuns = 0;
PEL_STARTUP_HOOK(AfterSceneLoad, CountingHook) { ++hookRuns; }
