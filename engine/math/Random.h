#pragma once
// Seedable random numbers. Two class-wide streams, both seeded by `pel --seed N`:
//   Game()    what decides a game (bot timings and everything else that changes play);
//   Global()  cosmetic randomness (effects, particles, counters, music choice, camera shake).
// Cosmetic code never draws from the game stream, so a screen, an effect or a run's other
// options never change a game. Independent generators serve code that wants its own stream.
// Integer ranges exclude the maximum; float ranges include it.

#include <cstdint>

#include "engine/math/Math.h"

namespace engine {

class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextUInt();
    float Value();                                  // [0, 1], both included
    int Range(int minInclusive, int maxExclusive);  // returns min when max <= min
    float Range(float minInclusive, float maxInclusive);
    Vector2 InsideUnitCircle();
    Vector3 InsideUnitSphere();
    Vector3 OnUnitSphere();
    Quaternion Rotation();

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

namespace Random {
// Seeds both streams: the cosmetic one with `seed`, the game stream with a value derived from it.
void InitState(uint64_t seed);
RandomGenerator& Global();
RandomGenerator& Game();
inline float value() { return Global().Value(); }
inline int Range(int minInclusive, int maxExclusive) { return Global().Range(minInclusive, maxExclusive); }
inline float Range(float minInclusive, float maxInclusive) {
    return Global().Range(minInclusive, maxInclusive);
}
inline Vector2 insideUnitCircle() { return Global().InsideUnitCircle(); }
inline Vector3 insideUnitSphere() { return Global().InsideUnitSphere(); }
inline Vector3 onUnitSphere() { return Global().OnUnitSphere(); }
inline Quaternion rotation() { return Global().Rotation(); }
}  // namespace Random

}  // namespace engine
