/*
 * Gives the debug console its access to the game: device ids, clearing of local storage, and
 * commands that change or show the profile. Install runs once from a start-up hook, fills the
 * console's hooks and adds the commands, which then call the small functions here. Those check
 * their argument before touching the profile.
 */
#include "services/DebugConsoleServices.h"

#include <string>

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "services/InfrastructureConfig.h"
#include "services/MobileNotification.h"
#include "services/Profile.h"
#include "toolkit/Console.h"
#include "toolkit/Core.h"
#include "toolkit/PlayerPrefsEx.h"

namespace Tavrik::DebugConsoleServices {

void AddCoins(int value) {
    // Zero and negative amounts are refused, so the command can only add: 1 and 1000000 pass, 0
    // and 1000001 do not.
    if (value < 1 || value > kMaxCoinsPerCommand) {
        engine::Log::Info(fmt::format("Coins must be between 1 and {}", kMaxCoinsPerCommand));
        return;
    }
    Infrastructure::Profile::EarnCoins(value, "console", "debug");
    engine::Log::Info(fmt::format("Coins: {}", Infrastructure::Profile::Coins()));
}

void SetLevel(int level) {
    if (level < 1 || level > kMaxLevel) {
        engine::Log::Info(fmt::format("Level must be between 1 and {}", kMaxLevel));
        return;
    }
    Infrastructure::Profile::SetLevel(level);
    // The level is read back from the profile, so the log shows what it now holds rather than the
    // argument.
    engine::Log::Info(fmt::format("Level: {}", Infrastructure::Profile::Level()));
}

// SetDebugMode goes through the switch set by InstallSwitch, so this command also turns off the
// console it was entered in.
void DebugOff() { Infrastructure::Config::SetDebugMode(false); }

void InstallSwitch() {
    Infrastructure::Config::debugConsoleSwitch = [](bool enabled) { Console::SetEnabled(enabled); };
}

void Install() {
    static bool installed = false;
    if (installed) return;
    // A repeated call stops at the check above, which keeps the commands from being added twice.
    installed = true;
    InstallSwitch();
    Console::Hooks& hooks = Console::hooks();
    hooks.deviceId = [] { return Core::DeviceId(); };
    hooks.baseDeviceId = [] { return Core::BaseDeviceId(); };
    hooks.clearLocalStorage = [] { PlayerPrefsEx::ClearData(); };
    using ConsoleCommands::Add;
    using ConsoleCommands::Describe;
    Add(ConsoleAttribute("game", "notif", "(delayInSeconds) : Test local notification system"),
        Describe("MobileNotification::TestNotif", &MobileNotification::TestNotif, {"delayInSeconds"}));
    Add(ConsoleAttribute("profile", "display", " : Display all profile data"),
        Describe("Profile::Display", &Infrastructure::Profile::Display));
    Add(ConsoleAttribute("add", "coins", "(value) : Add coins"), Describe("AddCoins", &AddCoins, {"value"}));
    Add(ConsoleAttribute("level", "set", "(level) : Set the profile level"),
        Describe("SetLevel", &SetLevel, {"level"}));
    Add(ConsoleAttribute("debug", "off", " : Switch debug mode and the console off"),
        Describe("DebugOff", &DebugOff));
}

namespace {
// Initialising this constant is what registers Install, so no other code has to call it.
const bool registered =
    engine::Startup::Register(engine::StartupMoment::BeforeSplashScreen, "TavrikConsole_Services", &Install);
}

}  // namespace Tavrik::DebugConsoleServices
