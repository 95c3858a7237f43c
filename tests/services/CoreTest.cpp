/*
 * Checks the digest, Base64, random and scrambling helpers, and how the core asset turns its
 * options into a key and a device id. The helper tests need no assets and run on fixed vectors or
 * generated bytes. The asset tests write a small core asset, let the first access initialise it,
 * and compare the derived values with the same digests computed by hand. Encrypt and Decrypt take
 * a key, or use the one derived from the asset when none is given.
 */
#include "toolkit/Core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tests/services/ServicesFixture.h"
#include "toolkit/Crypto.h"

namespace {

using Tavrik::Core;
namespace Crypto = Tavrik::Crypto;

// Copies just the characters of the view, without a terminating zero.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(CryptoTest, Md5MatchesTheTestSuiteOfRfc1321) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (auto& [text, digest] : cases) {
        EXPECT_EQ(Crypto::Md5Hex(std::string_view(text)), digest) << text;
        // The salted digest is the digest of the text followed by the salt.
        std::string t = text;
        // Splitting the text in half shows that only the joined text matters: "abc" is passed as
        // "a" and "bc" and must give the digest of "abc". The empty text splits into two empty
        // halves.
        EXPECT_EQ(Core::ComputeMD5(t.substr(0, t.size() / 2), t.substr(t.size() / 2)), digest) << text;
    }
}

TEST(CryptoTest, DigestTakesTheAsciiFormOfTheText) {
    // Each character outside ASCII is one "?" per UTF-16 unit; a broken byte is one "?".
    EXPECT_EQ(Core::ComputeMD5("\xC3\xA9t\xC3\xA9", ""), Core::ComputeMD5("?t?", ""));
    // The first character fits in one UTF-16 unit and gives one "?"; the second lies above U+FFFF,
    // needs a surrogate pair and gives two. Together that makes three.
    EXPECT_EQ(Core::ComputeMD5("\xE2\x82\xAC", "\xF0\x9F\x8F\x8D"), Core::ComputeMD5("???", ""));
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // "\xFFb" would be read as one escape. The lone \xC3 at the end lacks its second byte and
    // counts as broken.
    EXPECT_EQ(Crypto::ToAscii("a\xFF"
                              "b\xC3"),
              "a?b?");
    // Since the sequence is rejected as a whole, each of its three bytes becomes its own "?".
    EXPECT_EQ(Crypto::ToAscii("\xED\xA0\x80"), "???");  // an encoded surrogate is not UTF-8
}

TEST(CryptoTest, Base64MatchesTheTestVectorsOfRfc4648) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (auto& [plain, encoded] : cases) {
        EXPECT_EQ(Crypto::Base64Encode(Bytes(plain)), encoded);
        auto decoded = Crypto::Base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, Bytes(plain));
    }
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    // Lengths 0 to 256 cover each remainder modulo 3, and so each form of padding, and the longest
    // part contains every byte value.
    for (size_t n = 0; n <= all.size(); ++n) {
        std::vector<uint8_t> part(all.begin(), all.begin() + n);
        EXPECT_EQ(Crypto::Base64Decode(Crypto::Base64Encode(part)), part) << n;
    }
    // Decoding is strict: missing or early padding, data after padding, foreign characters, spaces
    // and line breaks are all refused instead of skipped.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zg=", "Zg==Zg==", "Zm 9v", "Zm9v\n"})
        EXPECT_FALSE(Crypto::Base64Decode(bad)) << bad;
}

// One repeated value would be legitimate, so up to eight further draws are compared with the first
// and a single difference is enough.
TEST(CryptoTest, SecureRandomVaries) {
    uint32_t first = Crypto::SecureRandom32();
    bool varied = false;
    for (int i = 0; i < 8 && !varied; ++i)
        varied = Crypto::SecureRandom32() != first;
    EXPECT_TRUE(varied);
}

TEST(CryptoTest, ScramblingRoundTripsEveryByteAndLength) {
    const std::vector<uint8_t> key = Bytes("k3y-of-odd-length");
    std::vector<uint8_t> data;
    // The data grows by one byte per pass, from empty to one byte more than three key lengths, so
    // the repetition of the key is covered at its borders.
    for (size_t n = 0; n <= 3 * key.size() + 1; ++n) {
        auto scrambled = Core::Encrypt(data, key);
        ASSERT_EQ(scrambled.size(), data.size());
        // Each byte is the sum of data and key byte modulo 256, with the key starting over at its
        // end. The first data byte 255 plus 'k' (107) is 362, stored as 106.
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(scrambled[i], static_cast<uint8_t>(data[i] + key[i % key.size()])) << n << " " << i;
        EXPECT_EQ(Core::Decrypt(scrambled, key), data) << n;
        // Only the low byte is kept, so the wrap-around below zero is harmless: for n = 7, 255 -
        // 259 is stored as 252.
        data.push_back(static_cast<uint8_t>(255 - n * 37));
    }
    std::vector<uint8_t> every(256 * 3);
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<uint8_t>(i);
    // Without a key argument both calls use the key of the core asset. The 768 bytes contain each
    // value three times.
    EXPECT_EQ(Core::Decrypt(Core::Encrypt(every)), every);
    EXPECT_NE(Core::Encrypt(every), every);
}

class CoreAssetTest : public ServicesTest {};

TEST_F(CoreAssetTest, InitialisationDerivesTheKeyAndForgetsTheClearTexts) {
    UseOwnAssets();
    WriteAsset("Configs/Core", R"({"asset": "Tavrik.Core",
        "securityOptions": {"cryptokey": "k3y", "salt": "pepper"},
        "onlineOptions": {"gameId": 42, "onlineDomain": "games.example"}})");
    Core& core = Core::Instance();
    // The salt in use is not the configured text but the digest of that text joined to itself.
    EXPECT_EQ(Core::Salt(), Crypto::Md5Hex(std::string_view("pepperpepper")));
    // Configured key plus derived salt: 3 characters and 32 hexadecimal digits make 35 bytes.
    std::string key = "k3y" + Core::Salt();
    EXPECT_EQ(Core::CryptoKey(), Bytes(key));
    EXPECT_EQ(Core::BaseDeviceId(), engine::Application::deviceUniqueIdentifier());
    // The device id is salted with the configured "pepper", not with the derived salt, so it has
    // to be computed before the clear text is emptied.
    EXPECT_EQ(Core::DeviceId(), Core::ComputeMD5(Core::BaseDeviceId(), "pepper"));
    EXPECT_EQ(Core::GameId(), 42);
    EXPECT_EQ(Core::OnlineDomain(), "games.example");
    EXPECT_TRUE(core.securityOptions.cryptokey.empty());
    EXPECT_TRUE(core.securityOptions.salt.empty());
    EXPECT_EQ(&Core::Instance(), &core);  // initialised once
}

TEST_F(CoreAssetTest, KeyIsNeverShorterThan32AndDeviceIdIsHex) {
    UseOwnAssets();
    WriteAsset("Configs/Core",
               R"({"asset": "Tavrik.Core", "securityOptions": {"cryptokey": "", "salt": "s"}})");
    // With an empty configured key the 32 digits of the derived salt remain, which is where the
    // lower limit comes from.
    EXPECT_EQ(Core::CryptoKey().size(), 32u);
    ASSERT_EQ(Core::DeviceId().size(), 32u);
    for (char c : Core::DeviceId())
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << c;
    // The same identifier and salt give the same device id.
    EXPECT_EQ(Core::DeviceId(), Core::ComputeMD5(engine::Application::deviceUniqueIdentifier(), "s"));
}

TEST_F(CoreAssetTest, ShippedAssetSetsItsOwnKeyAndSalt) {
    engine::Resources::ClearCache();
    engine::Log::Capture cap;
    Core::Instance();
    EXPECT_EQ(cap.Count(engine::LogType::Warning) + cap.Count(engine::LogType::Error), 0);
    // The derived salt accounts for 32 bytes, so anything longer shows that the shipped asset has
    // a configured key too.
    EXPECT_GT(Core::CryptoKey().size(), 32u);
}

TEST_F(CoreAssetTest, MissingAssetIsLoggedAndDefaultsServe) {
    UseOwnAssets();
    std::filesystem::remove(engine::Resources::AssetsFolder() + "/Configs/Core.json");
    // A copy that is already loaded would hide the removal of the file, so the cache is emptied as
    // well.
    engine::Resources::ClearCache();
    engine::Log::Capture cap;
    auto data = Bytes("still scrambled");
    EXPECT_NE(Core::Encrypt(data), data);
    EXPECT_TRUE(cap.Contains("Configs/Core"));
    EXPECT_EQ(Core::Decrypt(Core::Encrypt(data)), data);
}

TEST_F(CoreAssetTest, GameNameIsTheLastPieceOfTheIdentifier) {
    struct Case {
        const char* identifier;
        const char* product;
        const char* name;
    };
    // The last piece that is not empty wins: "pel." still gives "pel". When no piece is left, as
    // in "..", the product name is used in lower case without spaces.
    const Case cases[] = {{"com.tavrik.pel", "Pel", "pel"},
                          {"pel.", "Pel", "pel"},
                          {"..", "My Road Game", "myroadgame"},
                          {"", "Road Rage ", "roadrage"},
                          {"single", "X", "single"}};
    // Both names belong to the whole process, so they are remembered here and put back after the
    // loop.
    std::string identifier = engine::Application::identifier(), product = engine::Application::productName();
    for (const Case& c : cases) {
        engine::Application::SetIdentifier(c.identifier);
        engine::Application::SetProductName(c.product);
        EXPECT_EQ(Core::GameName(), c.name) << c.identifier;
    }
    engine::Application::SetIdentifier(identifier);
    engine::Application::SetProductName(product);
}

}  // namespace
