/*
 * Plays the same scene of randomly wandering objects from a seed, reduces the final positions to
 * one hash, and expects equal seeds to give equal hashes.
 */
#include <cstring>

#include "CoreFixture.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Random.h"

using namespace engine;

namespace {
// Wanders with seeded random steps in FixedUpdate and pauses in a routine.
struct Wanderer : Component {
    Vector3 velocity{};
    void Start() override { StartRoutine(Pauses()); }
    void FixedUpdate() override {
        // The routine draws from the same generator, so the result also depends on the order in
        // which updates and routines run.
        velocity += Random::insideUnitSphere() * Time::deltaTime();
        transform()->Translate(velocity * Time::deltaTime(), false);
    }
    Routine Pauses() {
        for (;;) {
            co_await WaitSeconds(Random::Range(0.1f, 0.5f));
            velocity *= 0.5f;
        }
    }
};

uint64_t RunAndHash(uint64_t seed) {
    Scene::Current().Reset();
    Engine::Instance().Init({.headless = true});
    // Seeded after the reset and Init but before any object exists, so both runs start drawing
    // from the same point.
    Random::InitState(seed);
    for (int i = 0; i < 20; ++i)
        Object::Create("W")->AddComponent<Wanderer>();
    for (int f = 0; f < 300; ++f)
        Engine::Instance().RunFrame();
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the final positions
    for (Object* o : Scene::Current().GetRootObjects()) {
        Vector3 p = o->transform()->position();
        unsigned char bytes[sizeof p];
        // Hashes the raw bytes, so even a last-bit difference in a position counts.
        std::memcpy(bytes, &p, sizeof p);
        for (unsigned char b : bytes)
            h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

class Determinism : public CoreTest {};
}  // namespace

TEST_F(Determinism, SameSeedSameRunDifferentSeedDifferentRun) {
    uint64_t a = RunAndHash(42), b = RunAndHash(42), c = RunAndHash(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}
