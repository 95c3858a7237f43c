#pragma once
// Connects the debug console to the game's services. Registered before the splash screen in
// every program that links the services:
//   - the debug-mode switch: Infrastructure::Config::debugConsoleSwitch creates / destroys the
//     console (Config calls it at initialisation when debug mode is stored, and on SetDebugMode);
//   - the console's device ids (Tavrik::Core) and its local-storage clear (PlayerPrefsEx);
//   - the game's console commands:
//       profile display                      every profile value in the log
//       game notif <delayInSeconds>          a test local notification
//       add coins <value>                    adds coins (1 .. 1000000)
//       level set <level>                    sets the profile level (1 .. 10000)
//       debug off                            switches debug mode (and the console) off

namespace Tavrik::DebugConsoleServices {

inline constexpr int kMaxCoinsPerCommand = 1000000;
inline constexpr int kMaxLevel = 10000;

void AddCoins(int value);
void SetLevel(int level);
void DebugOff();
void InstallSwitch();
// Idempotent; run by a start-up hook.
void Install();

}  // namespace Tavrik::DebugConsoleServices
