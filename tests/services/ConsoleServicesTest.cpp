// The console wired to the services: the debug-mode switch and the game's commands.
#include "services/DebugConsoleServices.h"

#include <algorithm>

#include "ServicesFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "services/InfrastructureConfig.h"
#include "services/Profile.h"
#include "toolkit/Console.h"
#include "toolkit/Core.h"

using Tavrik::Console;

class ConsoleServicesTest : public ServicesTest {
protected:
    // The base class prepares the services first; the commands and the switch are installed on top
    // of that.
    void SetUp() override {
        ServicesTest::SetUp();
        Tavrik::DebugConsoleServices::Install();
        // Another test may have replaced the switch; this is what the start-up hook installs.
        Tavrik::DebugConsoleServices::InstallSwitch();
    }
    // The console and the switch are static and would carry over into the next test, so both are
    // reset before the base class cleans up.
    void TearDown() override {
        Console::SetEnabled(false);
        Infrastructure::Config::debugConsoleSwitch = nullptr;
        ServicesTest::TearDown();
    }
};

TEST_F(ConsoleServicesTest, DebugModeCreatesAndDestroysTheConsole) {
    // A count of exactly 1 means the hook is registered before the splash screen, and not twice.
    const auto hooks = engine::Startup::Names(engine::StartupMoment::BeforeSplashScreen);
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "TavrikConsole_Services"), 1);
    engine::Log::Capture cap;
    Infrastructure::Config::SetDebugMode(true);
    ASSERT_TRUE(Console::Enabled());
    EXPECT_EQ(engine::Prefs::GetInt("FoundationConfigs.DebugMode", 0), 1);
    // Only the first four characters of the displayed id are compared with the real one.
    EXPECT_EQ(Console::DisplayDeviceID().substr(0, 4), Tavrik::Core::DeviceId().substr(0, 4));

    Infrastructure::Config::SetDebugMode(false);
    EXPECT_FALSE(Console::Enabled());

    Infrastructure::Config::SetDebugMode(true);
    ASSERT_TRUE(Console::Enabled());
    // The command has the same effect as SetDebugMode(false): the console goes away and the
    // preference is stored as 0.
    Console::RunCommand("debug off");
    EXPECT_FALSE(Console::Enabled());
    EXPECT_EQ(engine::Prefs::GetInt("FoundationConfigs.DebugMode", -1), 0);
    // Gives the destruction two frames to complete before the scene is searched.
    Frames(2);  // the console destroyed from its own command goes away cleanly
    EXPECT_TRUE(engine::Scene::Current().FindObjectsOfType<Console>().empty());
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
}

TEST_F(ConsoleServicesTest, GameCommandsCheckTheirValues) {
    // Debug mode is not turned on in this test, so the commands are collected explicitly before
    // the first one is run.
    Console::CollectCommands();
    engine::Log::Capture cap;
    // Later checks are relative to this balance, so the test does not depend on the starting
    // amount.
    const int coins = Infrastructure::Profile::Coins();
    Console::RunCommand("add coins 50");
    EXPECT_EQ(Infrastructure::Profile::Coins(), coins + 50);
    Console::RunCommand("add coins -5");
    EXPECT_TRUE(cap.Contains("Coins must be between 1 and 1000000"));
    // Neither this nor the -5 before it changes the balance, which stays at the one accepted
    // addition of 50.
    Console::RunCommand("add coins 1e9");
    EXPECT_EQ(Infrastructure::Profile::Coins(), coins + 50);

    Console::RunCommand("level set 7");
    EXPECT_EQ(Infrastructure::Profile::Level(), 7);
    Console::RunCommand("level set 0");
    EXPECT_EQ(Infrastructure::Profile::Level(), 7);

    // Emptied so that the last entry below can only come from the command that follows, which
    // lacks its parameter and answers with its usage.
    cap.Clear();
    Console::RunCommand("game notif");
    EXPECT_EQ(cap.Entries().back().message,
              "Mismatched parameters!\ngame notif (delayInSeconds) : Test local notification system");
}
