/*
 * Checks a digit-by-digit big integer, and the key exchange and byte cipher built on it, against
 * known values and a small independent modular power. A secret letter becomes an exponent by
 * subtracting 65, the power is reduced by the modulus, and adding 65 turns the result back into a
 * byte. Each side then raises the other's public bytes to its own secret, and the two results must
 * match.
 */
#include "toolkit/KeyExchange.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "engine/math/Random.h"

namespace Tavrik::DiffieHellman {
namespace {

// Square and multiply over the bits of the exponent. For 5^6 mod 23 the bits of 6 skip b = 5, take
// b = 2, then b = 4, giving 2 * 4 = 8. Both factors stay below 2^32, so the 64-bit products cannot
// overflow. The modulus must not be 0.
uint32_t ModPow(uint32_t base, uint32_t exponent, uint32_t modulus) {
    uint64_t result = 1 % modulus, b = base % modulus;
    for (; exponent > 0; exponent >>= 1, b = b * b % modulus) {
        if (exponent & 1) result = result * b % modulus;
    }
    return static_cast<uint32_t>(result);
}

// Digits are stored as values 0 to 9 with the lowest first, so the walk runs backwards. A length
// of 0 gives an empty string.
std::string DigitsOf(const Bigint& n) {
    std::string s;
    for (int i = n.Length() - 1; i >= 0; --i)
        s += static_cast<char>('0' + n.number[i]);
    return s;
}

Bytes Letters(std::string_view s) { return {s.begin(), s.end()}; }

TEST(BigintTest, ConstructionAndAssign) {
    Bigint zero;
    EXPECT_EQ(zero.Length(), 1);
    EXPECT_EQ(zero.number[0], 0);
    EXPECT_EQ(zero.number[1], Bigint::kTerminator);

    Bigint n(1234567890u);
    EXPECT_EQ(n.Length(), 10);
    EXPECT_EQ(DigitsOf(n), "1234567890");
    EXPECT_EQ(n.number[0], 0);  // least significant first
    EXPECT_EQ(n.number[10], Bigint::kTerminator);
    EXPECT_EQ(Bigint(4294967295u).Mode(1000), 295u);

    // Assigning 0 leaves no digits at all, while the default constructor leaves a single 0, so
    // code that reads number[0] must check the length first.
    n.Assign(0);
    EXPECT_EQ(n.Length(), 0);
    EXPECT_EQ(n.Mode(7), 0u);
}

TEST(BigintTest, PowerDigitsAndRemainders) {
    Bigint n;
    n.Power(2, 10);
    EXPECT_EQ(n.Length(), 4);
    EXPECT_EQ(n.Mode(1000), 24u);

    struct Case {
        uint32_t i, n;
        const char* digits;
    };
    // An exponent of 0 gives 1 even for base 0. The last row squares the largest 32-bit base, so
    // its digit products need more than 32 bits.
    const Case cases[] = {
        {7, 0, "1"},
        {0, 0, "1"},
        {0, 5, "0"},
        {1, 4000000000u, "1"},
        {10, 3, "1000"},
        {99, 2, "9801"},
        {4294967295u, 2, "18446744065119617025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitsOf(n.Power(c.i, c.n)), c.digits) << c.i << "^" << c.n;

    // The largest power the key exchange needs: 255^24 has 58 digits.
    EXPECT_EQ(n.Power(255, 24).Length(), 58);
    // Remainders of every base and letter exponent agree with modular exponentiation.
    for (uint32_t base : {2u, 5u, 17u, 101u, 254u, 255u}) {
        for (uint32_t e = 0; e <= 24; e += 3) {
            n.Power(base, e);
            // The modulus 4294967291 lies just under 2^32, so a remainder below it no longer fits
            // 32 bits once multiplied by ten.
            for (uint32_t p : {2u, 23u, 97u, 251u, 65521u, 4294967291u})
                ASSERT_EQ(n.Mode(p), ModPow(base, e, p)) << base << "^" << e << " mod " << p;
        }
    }
}

TEST(BigintTest, PowerBeyond127DigitsIsAnOutOfRangeErrorAndKeepsTheValue) {
    Bigint n;
    EXPECT_EQ(n.Power(10, 126).Length(), 127);
    // A known value goes in first, so that the last check can tell an untouched number from one
    // half overwritten by the failed powers.
    n.Power(3, 4);
    EXPECT_THROW(n.Power(10, 127), std::out_of_range);
    EXPECT_THROW(n.Power(255, 255), std::out_of_range);
    EXPECT_EQ(DigitsOf(n), "81");
}

TEST(BigintTest, ModuloZeroIsACallerError) { EXPECT_THROW(Bigint(5).Mode(0), std::invalid_argument); }

TEST(KeyExchangeTest, SecretKeysAreUniformCapitalLettersAToY) {
    EXPECT_TRUE(Service::SecretKey(0).empty());
    EXPECT_TRUE(Service::SecretKey(-3).empty());
    Bytes key = Service::SecretKey(5000);
    ASSERT_EQ(key.size(), 5000u);
    // One counter for each byte value, so that bytes outside A to Y are counted too.
    int counts[256] = {};
    for (uint8_t letter : key)
        counts[letter]++;
    for (int c = 0; c < 256; ++c) {
        if (c >= 'A' && c <= 'Y') {
            // 5000 letters over 25 values give 200 each, with a standard deviation near 14. Both
            // bounds lie more than five deviations away, so chance alone hardly ever fails the
            // test.
            EXPECT_GT(counts[c], 120) << static_cast<char>(c);  // 200 expected
            EXPECT_LT(counts[c], 290) << static_cast<char>(c);
        } else {
            EXPECT_EQ(counts[c], 0) << c;
        }
    }
    EXPECT_NE(Service::SecretKey(32), Service::SecretKey(32));
}

TEST(KeyExchangeTest, PublicKeyLettersArePowersOfTheGenerator) {
    // 5^6 mod 23 = 8: "G" becomes "I".
    EXPECT_EQ(Service::PublicKey(Letters("G"), 5, 23), Letters("I"));
    // "A" is the exponent 0: 1 mod p, that is "B", for any p of at least 2.
    for (uint8_t p : {2, 3, 23, 200, 255})
        EXPECT_EQ(Service::PublicKey(Letters("AA"), 7, p), Letters("BB"));
    // A value above 190 wraps on storing: 3^5 mod 251 = 243, stored as 243 + 65 - 256.
    EXPECT_EQ(Service::PublicKey(Letters("F"), 3, 251), Bytes{52});
    EXPECT_EQ(Service::Power(3, 5).Mode(1000), 243u);
}

TEST(KeyExchangeTest, BothSidesAgreeOnTheFinalKey) {
    struct Params {
        uint8_t g, p;
    };
    // Agreement rests on (g^a)^b = (g^b)^a, which needs no prime modulus, hence 255. Moduli 251
    // and 255 can also give values above 190, whose stored bytes wrap and must be unwrapped by
    // FinalKey.
    const Params params[] = {{5, 23}, {2, 101}, {6, 251}, {200, 255}, {3, 2}};
    for (const Params& q : params) {
        Bytes alice = Service::SecretKey(48);
        Bytes bob = Service::SecretKey(48);
        Bytes alicePublic = Service::PublicKey(alice, q.g, q.p);
        Bytes bobPublic = Service::PublicKey(bob, q.g, q.p);
        Bytes aliceFinal = Service::FinalKey(alice, bobPublic, q.p);
        Bytes bobFinal = Service::FinalKey(bob, alicePublic, q.p);
        ASSERT_EQ(aliceFinal, bobFinal) << "g=" << int(q.g) << " p=" << int(q.p);
        for (size_t i = 0; i < alice.size(); ++i) {
            // The exponent reaches 24 * 24 = 576, far too large for Bigint with most of these
            // generators, so ModPow works out the expected value.
            uint32_t shared = ModPow(q.g, static_cast<uint32_t>((alice[i] - 65) * (bob[i] - 65)), q.p);
            ASSERT_EQ(aliceFinal[i], static_cast<uint8_t>(shared + 65)) << i;
        }
    }
}

TEST(KeyExchangeTest, FinalKeyRejectsAShortPublicKeyAndModulusZero) {
    EXPECT_THROW(Service::FinalKey(Letters("ABC"), Letters("AB"), 23), std::invalid_argument);
    EXPECT_THROW(Service::FinalKey(Letters("A"), Letters("A"), 0), std::invalid_argument);
    EXPECT_THROW(Service::PublicKey(Letters("A"), 5, 0), std::invalid_argument);
    // A longer public key is read up to the secret key's length.
    EXPECT_EQ(Service::FinalKey(Letters("B"), Letters("DZZ"), 23).size(), 1u);
}

TEST(KeyExchangeTest, CipherRoundTripsAnyBytesWithAnyKey) {
    // Sums above 255 wrap.
    EXPECT_EQ(Service::Encrypt(Bytes{250, 1, 255}, Bytes{10}), (Bytes{4, 11, 9}));
    EXPECT_EQ(Service::Decrypt(Bytes{4, 11, 9}, Bytes{10}), (Bytes{250, 1, 255}));
    // The key repeats from its start: 1+1, 2+2, 3+1, 4+2, 5+1.
    EXPECT_EQ(Service::Encrypt(Bytes{1, 2, 3, 4, 5}, Bytes{1, 2}), (Bytes{2, 4, 4, 6, 6}));

    // The fixed seed makes a failure repeatable. The lengths cover empty data and keys longer than
    // the data.
    engine::RandomGenerator random(7);
    for (size_t length : {0u, 1u, 7u, 64u, 1000u}) {
        Bytes data(length);
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(random.NextUInt());
        for (size_t keyLength : {1u, 3u, 16u, 2000u}) {
            Bytes key(keyLength);
            for (uint8_t& b : key)
                b = static_cast<uint8_t>(random.NextUInt());
            ASSERT_EQ(Service::Decrypt(Service::Encrypt(data, key), key), data) << length << "/" << keyLength;
        }
    }
    EXPECT_THROW(Service::Encrypt(Bytes{1}, Bytes{}), std::invalid_argument);
    EXPECT_THROW(Service::Decrypt(Bytes{1}, Bytes{}), std::invalid_argument);
}

TEST(KeyExchangeTest, ALetterOutsideAToYWhosePowerDoesNotFitIsAnError) {
    // Byte 0 is the exponent 191 after wrapping; 200^191 has far more than 127 digits.
    EXPECT_THROW(Service::PublicKey(Bytes{0}, 200, 23), std::out_of_range);
}

}  // namespace
}  // namespace Tavrik::DiffieHellman
