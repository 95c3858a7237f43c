/*
 * Checks two number types that store their value masked, with CryptoInt keeping a clear copy
 * beside it. A read unmasks the stored value and, where the clear copy disagrees, repairs the copy
 * and logs a warning. The tests cover conversions, JSON, stepping and parts put together by hand,
 * so they fix the stored form as well as the values read from it.
 */
#include "services/CryptoInt.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include "engine/core/Json.h"
#include "engine/core/Log.h"

namespace {

using Tavrik::CryptoFloat;
using Tavrik::CryptoInt;

TEST(CryptoIntTest, ValuesReadBackAtTheExtremes) {
    for (int32_t value : {0, -1, 1, INT_MAX, INT_MIN, 123456789}) {
        CryptoInt c = value;
        EXPECT_EQ(c.Value(), value);
        EXPECT_EQ(static_cast<int32_t>(c), value);
        EXPECT_EQ(c.ToString(), std::to_string(value));
        // A mask of 0 would leave the value stored as it is, since 0 + (value XOR 0) is the value.
        EXPECT_NE(c.mask(), 0);
        EXPECT_EQ(c.clear(), value);
        // masked = mask + (value XOR mask), wrapping.
        auto k = static_cast<uint32_t>(c.mask());
        // With mask 3 the value 5 is stored as 3 + (5 XOR 3) = 9, and (9 - 3) XOR 3 gives 5 back.
        // The sum is unsigned because signed overflow is undefined.
        EXPECT_EQ(static_cast<uint32_t>(c.masked()), k + (static_cast<uint32_t>(value) ^ k));
        // JSON keeps k, v, c and reads back the same value.
        std::string json = engine::ToJsonText(c);
        EXPECT_EQ(json, "{\"k\":" + std::to_string(c.mask()) + ",\"v\":" + std::to_string(c.masked()) +
                            ",\"c\":" + std::to_string(value) + "}");
        CryptoInt back;
        ASSERT_TRUE(engine::FromJsonText(json, back));
        EXPECT_EQ(back.Value(), value);
    }
}

TEST(CryptoIntTest, EveryValueGetsItsOwnMask) {
    std::set<int32_t> masks;
    for (int i = 0; i < 16; ++i)
        masks.insert(CryptoInt(42).mask());
    // Leaves room for one chance repeat among the 16 masks.
    EXPECT_GE(masks.size(), 15u);
    CryptoInt a = 5, b = a;
    ++b;
    EXPECT_EQ(b.Value(), 6);
    EXPECT_NE(a.mask(), b.mask());
}

TEST(CryptoIntTest, StepsWrapAtTheExtremes) {
    CryptoInt top = INT_MAX;
    // The postfix step returns the value from before, while top itself wraps to INT_MIN.
    CryptoInt old = top++;
    EXPECT_EQ(old.Value(), INT_MAX);
    EXPECT_EQ(top.Value(), INT_MIN);
    --top;
    EXPECT_EQ(top.Value(), INT_MAX);
}

TEST(CryptoIntTest, AnEditedClearCopyIsRepairedFromTheMaskedValueAndWarnsOnce) {
    CryptoInt good = 100;
    // The clear copy is what a memory scanner or a file editor finds: changing it changes nothing.
    for (int32_t edited : {101, 100 ^ 1, 0, -100, INT32_MAX}) {
        SCOPED_TRACE(edited);
        CryptoInt bad = CryptoInt::FromParts(good.mask(), good.masked(), edited);
        engine::Log::Capture cap;
        // This read finds the mismatch, warns and repairs the copy. Later reads find matching
        // parts and stay quiet, so the count remains 1.
        EXPECT_EQ(bad.Value(), 100);
        EXPECT_EQ(bad.clear(), 100);  // repaired by the read
        EXPECT_EQ(static_cast<int>(bad), 100);
        EXPECT_EQ(bad.ToString(), "100");
        EXPECT_EQ(cap.Count(engine::LogType::Warning), 1);
        // A copy made after the read carries the repaired parts.
        const CryptoInt copy = bad;
        EXPECT_EQ(copy.clear(), 100);
        EXPECT_EQ(copy.masked(), good.masked());
        EXPECT_EQ(copy.Value(), 100);
        EXPECT_EQ(cap.Count(engine::LogType::Warning), 1);
    }
    // An edited masked value reads as what it unmasks to (not as the clear copy).
    CryptoInt shifted = CryptoInt::FromParts(good.mask(), good.masked() + 1, 100);
    const int32_t unmasked = shifted.Value();
    EXPECT_NE(unmasked, 100);
    EXPECT_EQ(shifted.clear(), unmasked);
    EXPECT_EQ(good.Value(), 100);
}

TEST(CryptoFloatTest, BitPatternsSurviveMasking) {
    const float values[] = {0.0f,
                            -0.0f,
                            0.1f,
                            -2.5f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float f : values) {
        CryptoFloat c = f;
        float back = c.Value();
        // Bits are compared because NaN is not equal to itself and -0.0f equals 0.0f, so a float
        // comparison would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(f)) << f;
        EXPECT_NE(c.mask(), 0);
    }
    EXPECT_EQ(CryptoFloat(0.1f).ToString(), "0.1");
    CryptoFloat c = 2.25f, read;
    ASSERT_TRUE(engine::FromJsonText(engine::ToJsonText(c), read));
    EXPECT_EQ(read.Value(), 2.25f);
    // The first JSON member is named key here, where CryptoInt writes k.
    EXPECT_EQ(engine::ToJsonText(c).rfind("{\"key\":", 0), 0u);
}

}  // namespace
