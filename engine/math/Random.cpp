/*
 * Turns one 64-bit state per generator into integers, floats, points and rotations. Everything
 * draws through NextUInt, so an extra or reordered draw shifts all later results of that
 * generator. Seeding again restarts the stream.
 */
#include "engine/math/Random.h"

#include <cmath>

namespace engine {

// PCG32 (O'Neill): small, fast and the same stream on every platform.
void RandomGenerator::Seed(uint64_t seed) {
    state_ = 0;
    // The low bit keeps the increment odd, which the full 2^64 period needs.
    inc_ = (seed << 1u) | 1u;
    NextUInt();
    state_ += seed;
    NextUInt();
}

uint32_t RandomGenerator::NextUInt() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ull + inc_;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // The mask makes the left shift 0 when rot is 0; a shift by 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

float RandomGenerator::Value() {
    // 24 random bits mapped onto [0, 1] with both ends reachable.
    return static_cast<float>(NextUInt() >> 8) / static_cast<float>((1u << 24) - 1);
}

int RandomGenerator::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened before subtracting: the full int range spans 2^32 - 1, which overflows int.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t r = (static_cast<uint64_t>(NextUInt()) << 32 | NextUInt()) % span;
    return static_cast<int>(minInclusive + static_cast<int64_t>(r));
}

float RandomGenerator::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

Vector2 RandomGenerator::InsideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        // Corners are redrawn, so the number of draws varies: (0.9, 0.9) gives 1.62 and is
        // rejected.
        if (p.x * p.x + p.y * p.y <= 1.0f) return p;
    }
}

Vector3 RandomGenerator::InsideUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (SqrMagnitude(p) <= 1.0f) return p;
    }
}

Vector3 RandomGenerator::OnUnitSphere() {
    for (;;) {
        Vector3 p = InsideUnitSphere();
        float m = Magnitude(p);
        // Dividing by a length near zero would give an unreliable direction, so such points are
        // redrawn.
        if (m > 1e-4f) return p / m;
    }
}

Quaternion RandomGenerator::Rotation() {
    Vector3 e{Range(0.0f, 360.0f), Range(0.0f, 360.0f), Range(0.0f, 360.0f)};
    return Quat::Euler(e);
}

namespace Random {
RandomGenerator& Global() {
    static RandomGenerator g;
    return g;
}
RandomGenerator& Game() {
    static RandomGenerator g(0x2545F4914F6CDD1Dull);
    return g;
}
void InitState(uint64_t seed) {
    Global().Seed(seed);
    // The XOR keeps the two streams apart; seed 0 returns Game to its starting seed.
    Game().Seed(seed ^ 0x2545F4914F6CDD1Dull);
}
}  // namespace Random

}  // namespace engine
