/*
 * Checks the random generator with fixed seeds, so every run sees the same draws. It covers replay
 * of a stream from its seed, the separation of the game stream from the cosmetic one, the bounds
 * of int and float ranges, and the lengths of random points and rotations.
 */
#include "engine/math/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace engine;

TEST(RandomTest, SameSeedSameStream) {
    RandomGenerator a(42), b(42), c(43);
    std::vector<uint32_t> first;
    // Two seeds may agree on a single draw, so one difference in 100 is enough.
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint32_t x = a.NextUInt();
        first.push_back(x);
        EXPECT_EQ(x, b.NextUInt());
        differs = differs || x != c.NextUInt();
    }
    EXPECT_TRUE(differs);
    a.Seed(42);
    for (uint32_t x : first)
        EXPECT_EQ(a.NextUInt(), x);

    // The shared generator must replay mixed float and int draws exactly, hence no tolerance.
    Random::InitState(9);
    std::vector<float> draws;
    draws.reserve(10);
    for (int i = 0; i < 10; ++i)
        draws.push_back(Random::Range(0.0f, 10.0f) + Random::Range(0, 1000));
    Random::InitState(9);
    for (float d : draws)
        EXPECT_EQ(Random::Range(0.0f, 10.0f) + Random::Range(0, 1000), d);
}

TEST(RandomTest, CosmeticDrawsLeaveTheGameStreamAlone) {
    Random::InitState(5);
    std::vector<uint32_t> game;
    game.reserve(20);
    for (int i = 0; i < 20; ++i)
        game.push_back(Random::Game().NextUInt());
    // Same seed, with any number of cosmetic draws in between: the same game draws.
    Random::InitState(5);
    for (int i = 0; i < 20; ++i) {
        // The cosmetic draws grow from 0 to 19 between game draws, 190 in all, so a shared state
        // would show up quickly.
        for (int k = 0; k < i; ++k)
            Random::value();
        EXPECT_EQ(Random::Game().NextUInt(), game[size_t(i)]);
    }
    // The two streams are not the same sequence.
    Random::InitState(5);
    EXPECT_NE(Random::Global().NextUInt(), game[0]);
}

TEST(RandomTest, IntRangeExcludesMax) {
    struct Case {
        int min, max;
    };
    // The last two cases touch the limits of int, 7 and 3 values wide. The lowest int is written
    // as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {0, 3}, {-2, 2}, {-5, -3}, {2147483640, 2147483647}, {-2147483647 - 1, -2147483647 + 2}};
    RandomGenerator rng(1);
    for (const Case& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = rng.Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            seen.insert(v);
        }
        // With at most 7 values and 2000 draws, each value must turn up, so a range that misses
        // one fails too.
        EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min) << c.min << ".." << c.max;
    }
    // Empty or reversed ranges give the minimum.
    EXPECT_EQ(rng.Range(5, 5), 5);
    EXPECT_EQ(rng.Range(5, 3), 5);
}

TEST(RandomTest, FloatRangeIncludesBothEnds) {
    // 24-bit resolution: each end turns up about once in 16.7 million draws. This seed meets both
    // within about 1.2 million; any other would within the loop's bound, only more slowly.
    RandomGenerator rng(38);
    // Each starts at the opposite end, so the loop runs until exactly 0 and exactly 1 have been
    // drawn, or 2^27 draws have passed.
    float lowest = 1, highest = 0;
    int draws = 0;
    for (; draws < (1 << 27) && (lowest > 0.0f || highest < 1.0f); ++draws) {
        float v = rng.Value();
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        float v = rng.Range(-2.0f, 3.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 3.0f);
    }
    EXPECT_EQ(rng.Range(1.5f, 1.5f), 1.5f);
}

TEST(RandomTest, ShapesStayInside) {
    RandomGenerator rng(5);
    for (int i = 0; i < 500; ++i) {
        ASSERT_LE(glm::length(rng.InsideUnitCircle()), 1.0f + 1e-6f);
        ASSERT_LE(Magnitude(rng.InsideUnitSphere()), 1.0f + 1e-6f);
        // Points on the surface and rotations need length 1 from both sides; the filled shapes
        // above only have an upper limit.
        ASSERT_NEAR(Magnitude(rng.OnUnitSphere()), 1.0f, 1e-5f);
        ASSERT_NEAR(glm::length(rng.Rotation()), 1.0f, 1e-5f);
    }
}
