/*
 * Tests how the game, infrastructure and cross-ad configurations are loaded, overridden and saved.
 * The tests write JSON assets, read records through static accessors, change them in place or from
 * text, save, and then unload everything to imitate a restart. Loading happens on first access, so
 * a test puts its assets and stored files in place, and opens its log capture, before it touches a
 * record. A saved dynamic record is kept under the asset's name plus its version, such as
 * "Config1", and that key decides whether stored values or the asset's values are seen after a
 * restart.
 */
#include "services/Config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/Log.h"
#include "services/CrossAdsConfig.h"
#include "services/InfrastructureConfig.h"
#include "services/PelProfile.h"
#include "tests/services/ServicesFixture.h"
#include "toolkit/LocalTime.h"

namespace {

using Tavrik::PlayerPrefsEx;

class ConfigTest : public ServicesTest {
protected:
    // A restart: the assets are loaded and initialised again, stored files stay.
    static void Restart() { UnloadConfigs(); }
    // The text in extra is pasted in just before the closing brace, so it has to start with a
    // comma to keep the JSON valid. The version becomes part of the key under which the record is
    // saved: version 2 gives "Config2".
    void WriteGameConfig(int version, const std::string& extra = "") {
        WriteAsset("Configs/Config",
                   "{\"asset\": \"Pel.Config\", \"version\": " + std::to_string(version) + extra + "}");
    }
};

// The asset holds nothing but its name and version, so the values checked here come from the
// records' own defaults.
TEST_F(ConfigTest, RecordsBuiltFromDefaultsHoldTheDocumentedValues) {
    UseOwnAssets();
    WriteGameConfig(1);
    const Pel::Model::Gameplay& g = Pel::Config::Gameplay();
    EXPECT_EQ(g.baseSpeed, 3.0f);
    EXPECT_EQ(g.hitForce, 40.0f);
    EXPECT_EQ(g.slowMotionSpeed, 0.2f);
    EXPECT_EQ(g.firstBotsVerticalDistance, 20);
    EXPECT_EQ(g.cameraShakeCurve.length(), 0);
    EXPECT_EQ(Pel::Config::AdCross().minLevel, 4);
    EXPECT_EQ(Pel::Config::AdCross().interval, 3);
    EXPECT_EQ(Pel::Config::Socials().rateUsLevel, 2);
    EXPECT_EQ(Pel::Config::StaticData().vibration.win, 70);
    EXPECT_EQ(Pel::Config::Instance().version, 1);
    // Record field order is the stored order.
    engine::Json j;
    // Written through the serializer and read back as an ordered list of keys. Adding, removing,
    // renaming or moving a field of the dynamic record makes the comparison fail.
    engine::WriteJson(j, Pel::Config::DynamicData());
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"adCross", "socials", "gameplay", "reward", "shop",
                                              "profilePreset"}));
}

// The comparison is case-sensitive and covers the whole text: "Gem" sets one flag, while "gem" and
// the empty text set none.
TEST_F(ConfigTest, RewardFlagsMatchTheExactTypeText) {
    struct Case {
        const char* type;
        bool gem, key, coin, score;
    };
    const Case cases[] = {{"Gem", true, false, false, false},  {"Key", false, true, false, false},
                          {"Coin", false, false, true, false}, {"Score", false, false, false, true},
                          {"gem", false, false, false, false}, {"", false, false, false, false}};
    for (const Case& c : cases) {
        // The amount and the last member stay the same in every row, so the type text alone
        // accounts for the differing flags.
        RewardModel r{c.type, "5", 0};
        EXPECT_EQ(r.IsGem(), c.gem) << c.type;
        EXPECT_EQ(r.IsKey(), c.key) << c.type;
        EXPECT_EQ(r.IsCoin(), c.coin) << c.type;
        EXPECT_EQ(r.IsScore(), c.score) << c.type;
    }
}

TEST_F(ConfigTest, ShippedAssetsLoadCleanlyAndFrameTheRider) {
    // Opened before the first access because that access loads the asset; messages logged during
    // loading would otherwise escape the count at the end.
    engine::Log::Capture cap;
    const Pel::Model::Gameplay& g = Pel::Config::Gameplay();
    EXPECT_EQ(g.baseSpeed, 10.0f);  // read from the shipped configuration, not the default
    EXPECT_EQ(g.roadWidth, 10.0f);
    // Every pose sits behind and above the rider and looks down at it.
    for (const Pel::Model::CameraDetail* pose :
         {&g.readyCamera, &g.ridingCamera, &g.bossCamera, &g.loseCamera, &g.winCamera, &g.slowMotionCamera}) {
        // The limits are exclusive: higher than 1.5, further back than -3, and tilted down by more
        // than 5 but less than 45.
        EXPECT_GT(pose->cameraPosition.y, 1.5f);
        EXPECT_LT(pose->cameraPosition.z, -3.0f);
        EXPECT_GT(pose->cameraRotation.x, 5.0f);
        EXPECT_LT(pose->cameraRotation.x, 45.0f);
    }
    for (const Pel::Model::CameraDetail* pose :
         {&g.ridingCamera, &g.bossCamera, &g.loseCamera, &g.winCamera, &g.slowMotionCamera})
        EXPECT_GT(pose->cameraBlending.x * pose->cameraBlending.y * pose->cameraBlending.z, 0.0f);
    // The shipped curve has more than one key and is 0 at both 0 and 1, so the shake starts and
    // ends without an offset. The default curve, with length 0, would fail here.
    EXPECT_GT(g.cameraShakeCurve.length(), 1);
    EXPECT_EQ(g.cameraShakeCurve.Evaluate(0), 0.0f);
    EXPECT_EQ(g.cameraShakeCurve.Evaluate(1), 0.0f);

    const auto& places = Infrastructure::Config::AdPlaces();
    EXPECT_EQ(places.luckyLoseIt.name, "lucky_LoseIt");
    EXPECT_EQ(places.campaignStart.active, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(places.shopResource.reward, 5);
    EXPECT_EQ(Infrastructure::Config::Update().mode, Infrastructure::Model::Update::Mode::Null);
    for (const auto& item : Infrastructure::Config::Notifications().items) {
        // No notification may be due sooner than 3600 seconds, which is one hour.
        EXPECT_GE(item.delaySeconds, 3600);
        for (const auto& text : item.texts)
            EXPECT_NE(text.find('|'), std::string::npos) << text;
    }
    EXPECT_TRUE(CrossAdsConfig::Instance().data.videos.empty());
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // "starts with".
    EXPECT_EQ(Pel::Config::ServerUrls().CrossAdsUrl().rfind("https://", 0), 0u);
    // Stands last so that it also covers the infrastructure and cross-ad assets loaded along the
    // way.
    EXPECT_EQ(cap.Count(engine::LogType::Error) + cap.Count(engine::LogType::Warning), 0);
}

TEST_F(ConfigTest, SavedDynamicRecordWinsAfterRestartUntilTheVersionRises) {
    UseOwnAssets();
    WriteGameConfig(1);
    // The accessor returns a reference to the live record, so this changes the value in memory; it
    // reaches the disk only with Save().
    Pel::Config::Gameplay().baseSpeed = 7.5f;
    Pel::Config::AdCross().names = "racer";
    Pel::Config::Save();
    EXPECT_EQ(Pel::Config::DataKey(), "Config1");
    EXPECT_TRUE(engine::Files::Exists(PlayerPrefsEx::ObjectFilePath("Config1")));

    Restart();
    EXPECT_EQ(Pel::Config::Gameplay().baseSpeed, 7.5f);
    EXPECT_EQ(Pel::Config::AdCross().names, "racer");

    // Version 2 looks for a record under "Config2". None was saved there, so the defaults 3.0 and
    // "" return, although the file of version 1 still exists.
    WriteGameConfig(2);
    Restart();
    EXPECT_EQ(Pel::Config::Gameplay().baseSpeed, 3.0f);
    EXPECT_EQ(Pel::Config::AdCross().names, "");
    // Only the dynamic record is persisted: server URLs and the static record come from the asset.
    WriteGameConfig(1, R"(, "staticModel": {"vibration": {"win": 11}})");
    // Back at version 1 the key is "Config1" again and its file is found: baseSpeed is 7.5 once
    // more. The vibration value 11 was never saved and can come only from the new asset.
    Restart();
    EXPECT_EQ(Pel::Config::Gameplay().baseSpeed, 7.5f);
    EXPECT_EQ(Pel::Config::StaticData().vibration.win, 11);
}

TEST_F(ConfigTest, InfrastructureRecordIsStoredUnderItsOwnName) {
    UseOwnAssets();
    WriteAsset("Configs/InfrastructureConfig", R"({"asset": "Infrastructure.Config", "version": 3})");
    // The key joins the asset's name and its version: "InfrastructureConfig" and 3.
    EXPECT_EQ(Infrastructure::Config::DataKey(), "InfrastructureConfig3");
    Infrastructure::Config::AdPlaces().bannerMinLevel = 9;
    Infrastructure::Config::AdPlaces().banner.Index = 4;
    Infrastructure::Config::Save();
    Restart();
    EXPECT_EQ(Infrastructure::Config::AdPlaces().bannerMinLevel, 9);
    EXPECT_EQ(Infrastructure::Config::AdPlaces().banner.Index, 0);  // runtime only
    // Nothing was saved through Pel::Config, yet it returns the same 9: its ad places are those of
    // the infrastructure record.
    EXPECT_EQ(Pel::Config::AdPlaces().bannerMinLevel, 9);
}

TEST_F(ConfigTest, SaveFromTextReplacesTheWholeRecord) {
    UseOwnAssets();
    WriteGameConfig(1);
    Pel::Config::AdCross().minLevel = 9;
    Pel::Config::Save("{");  // shorter than 2 characters: nothing
    EXPECT_EQ(Pel::Config::AdCross().minLevel, 9);
    // The 9 above was set in memory only, and the refused text did not trigger a write either, so
    // no file exists yet.
    EXPECT_FALSE(engine::Files::Exists(PlayerPrefsEx::ObjectFilePath("Config1")));

    {
        engine::Log::Capture cap;
        // The text breaks off in the middle of an object. It must be parsed completely before
        // anything is replaced, otherwise the value 9 or the absence of the file would be lost.
        Pel::Config::Save(R"({"adCross": {"minLevel": )");
        EXPECT_TRUE(cap.Contains("parse error"));
        EXPECT_EQ(Pel::Config::AdCross().minLevel, 9);
        EXPECT_FALSE(engine::Files::Exists(PlayerPrefsEx::ObjectFilePath("Config1")));
    }

    // Two characters are enough to be accepted. An empty object resets the record to its defaults
    // instead of merging into it, so minLevel goes from 9 to 4.
    Pel::Config::Save("{}");
    EXPECT_EQ(Pel::Config::AdCross().minLevel, 4);
    // The unknown key "adcross" is passed over, and interval, which the text leaves out, takes its
    // default 3.
    Pel::Config::Save(R"({"adCross": {"adcross": 2, "minLevel": 6}})");
    EXPECT_EQ(Pel::Config::AdCross().minLevel, 6);
    EXPECT_EQ(Pel::Config::AdCross().interval, 3);
    Restart();
    EXPECT_EQ(Pel::Config::AdCross().minLevel, 6);

    Infrastructure::Config::Save(R"({"update": {"mode": 2}})");
    Restart();
    EXPECT_EQ(Infrastructure::Config::Update().mode, Infrastructure::Model::Update::Mode::Force);
}

TEST_F(ConfigTest, UnreadableStoredRecordLeavesTheAssetsValuesAndTheFile) {
    UseOwnAssets();
    // The asset says 8 where the default is 4, so the check below can tell the asset's value from
    // a plain default.
    WriteGameConfig(1, R"(, "dynamicModel": {"adCross": {"minLevel": 8}})");
    std::string file = PlayerPrefsEx::ObjectFilePath("Config1");
    // Has to be written before the first access, which is when the stored record is read.
    ASSERT_TRUE(engine::Files::WriteAllTextAtomic(file, "scrambled nonsense"));
    engine::Log::Capture cap;
    EXPECT_EQ(Pel::Config::AdCross().minLevel, 8);
    EXPECT_TRUE(cap.Contains(file));
    // The failed read neither deletes nor rewrites the file.
    EXPECT_EQ(*engine::Files::ReadAllText(file), "scrambled nonsense");
}

TEST_F(ConfigTest, MissingAssetIsLoggedAndDefaultsServe) {
    UseOwnAssets();
    engine::Log::Capture cap;
    EXPECT_EQ(Pel::Config::Gameplay().baseSpeed, 3.0f);
    EXPECT_TRUE(cap.Contains("Configs/Config"));
    Pel::Config::Gameplay().baseSpeed = 4;
    Pel::Config::Save();
    // Without an asset the version is still 1, so saving works and uses the key "Config1".
    EXPECT_TRUE(engine::Files::Exists(PlayerPrefsEx::ObjectFilePath("Config1")));
}

TEST_F(ConfigTest, DebugModeIsAPlainPreference) {
    UseOwnAssets();
    std::vector<bool> switched;
    // The switch is static and captures a local list by reference, so it is cleared at the end of
    // the test, before the list goes away.
    Infrastructure::Config::debugConsoleSwitch = [&](bool on) { switched.push_back(on); };
    EXPECT_FALSE(Infrastructure::Config::DebugMode());
    // Writing the preference directly does not call the switch; a value of 3 still reads as on.
    engine::Prefs::SetInt("FoundationConfigs.DebugMode", 3);
    EXPECT_TRUE(Infrastructure::Config::DebugMode());
    {
        engine::Log::Capture cap;            // the test's assets have no infrastructure asset
        Infrastructure::Config::Instance();  // initialisation switches the console on
    }
    Infrastructure::Config::SetDebugMode(false);
    // The fallback -1 tells a stored 0 from a preference that is missing.
    EXPECT_EQ(engine::Prefs::GetInt("FoundationConfigs.DebugMode", -1), 0);
    Infrastructure::Config::SetDebugMode(true);
    EXPECT_EQ(engine::Prefs::GetInt("FoundationConfigs.DebugMode", -1), 1);
    // The three entries come from the initialisation, then from switching off, then from switching
    // on.
    EXPECT_EQ(switched, (std::vector<bool>{true, false, true}));
    Infrastructure::Config::debugConsoleSwitch = nullptr;
    EXPECT_EQ(Infrastructure::Config::DebugInfo(),
              "Ver: " + engine::Application::version() + "\nId: " + Tavrik::Core::DeviceId());
}

TEST_F(ConfigTest, CrossAdsUrlCarriesTheLocalTimeInTicks) {
    UseOwnAssets();
    WriteGameConfig(1, R"(, "serverUrls": {"crossAds": "https://ads.example/ads/crossvideoads.txt"})");
    // Reading the clock before and after the call brackets the ticks in the URL without depending
    // on an exact moment.
    int64_t before = Tavrik::LocalTicksNow();
    std::string url = Pel::Config::ServerUrls().CrossAdsUrl();
    int64_t after = Tavrik::LocalTicksNow();
    const std::string prefix = "https://ads.example/ads/crossvideoads.txt?";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    int64_t ticks = std::stoll(url.substr(prefix.size()));
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after);
    // Ticks count from the year 1: today is well past 2020-01-01 (637134336000000000).
    EXPECT_GT(ticks, 637134336000000000LL);
}

// The separator depends on what the address already has: "?" without a query, "&" after an
// existing part, and nothing when it already ends in either. A fragment stays behind the ticks.
TEST_F(ConfigTest, CrossAdsUrlAddsTheTicksAsOneMoreQueryPart) {
    struct Case {
        const char* configured;
        const char* before;  // the URL up to the ticks
        const char* after;   // what follows the ticks
    } cases[] = {
        {"https://ads.example/list.txt", "https://ads.example/list.txt?", ""},
        {"https://ads.example/list.txt?app=pel&mb=100", "https://ads.example/list.txt?app=pel&mb=100&", ""},
        {"https://ads.example/list.txt?", "https://ads.example/list.txt?", ""},
        {"https://ads.example/list.txt?mb=100&", "https://ads.example/list.txt?mb=100&", ""},
        {"https://ads.example/list.txt#top", "https://ads.example/list.txt?", "#top"},
        {"https://ads.example/list.txt?mb=1#top", "https://ads.example/list.txt?mb=1&", "#top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        UseOwnAssets();
        WriteGameConfig(1, std::string(R"(, "serverUrls": {"crossAds": ")") + c.configured + "\"}");
        const std::string url = Pel::Config::ServerUrls().CrossAdsUrl();
        ASSERT_EQ(url.rfind(c.before, 0), 0u) << url;
        // The sizes are unsigned, so a URL shorter than both parts would make the subtraction
        // below wrap around.
        ASSERT_GE(url.size(), std::strlen(c.before) + std::strlen(c.after));
        // For "list.txt?mb=1#top" this cuts away everything up to "mb=1&" and the closing "#top",
        // leaving just the ticks.
        const std::string ticks =
            url.substr(std::strlen(c.before), url.size() - std::strlen(c.before) - std::strlen(c.after));
        EXPECT_EQ(url.substr(url.size() - std::strlen(c.after)), c.after) << url;
        EXPECT_FALSE(ticks.empty()) << url;
        EXPECT_EQ(ticks.find_first_not_of("0123456789"), std::string::npos) << url;
    }
}

TEST_F(ConfigTest, CrossAdsListPersistsAsTheDynamicRecord) {
    UseOwnAssets();
    WriteAsset("Configs/CrossAdsConfig",
               R"({"asset": "CrossAdsConfig", "data": {"videos": [{"id": "shipped"}]}})");
    EXPECT_EQ(CrossAdsConfig::Instance().data.videos.at(0).id, "shipped");
    CrossAdsConfig::CrossAdsList list;
    // Filled by position: the second member is the id and the fourth is the video URL, the two
    // read back below.
    list.videos.push_back({"T", "downloaded", "Name", "https://v/a.mp4", "https://store", ""});
    CrossAdsConfig::SaveList(list);
    Restart();
    // The saved list replaces the shipped one rather than being added to it, so one entry remains.
    ASSERT_EQ(CrossAdsConfig::Instance().data.videos.size(), 1u);
    EXPECT_EQ(CrossAdsConfig::Instance().data.videos[0].id, "downloaded");
    EXPECT_EQ(CrossAdsConfig::Instance().data.videos[0].videoUrl, "https://v/a.mp4");
}

}  // namespace
