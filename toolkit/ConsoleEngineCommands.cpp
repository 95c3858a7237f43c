// The console commands that need only the engine, and the start-up check of the stored debug
// mode: after the first scene has loaded the plain preference "FoundationConfigs.DebugMode" is
// read, and the console comes up when it is set (also when the infrastructure configuration was
// initialised before the debug-mode switch was installed; see services/DebugConsoleServices.h).

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/Console.h"

namespace Tavrik {

namespace {
constexpr const char* kDebugModeKey = "FoundationConfigs.DebugMode";
constexpr float kMaxTimeScale = 100;

// "clear log": drops the shown lines, as the clear button does.
void ClearLog() {
    if (Console* console = Console::instance()) console->Clear();
}

// "time scale 0.5": the game clock's speed, 0 (frozen) to 100.
void TimeScale(float scale) {
    if (scale < 0 || scale > kMaxTimeScale) {
        engine::Log::Info(fmt::format("Time scale must be between 0 and {}", kMaxTimeScale));
        return;
    }
    engine::Time::SetTimeScale(scale);
    engine::Log::Info(fmt::format("Time scale {}", engine::Time::timeScale()));
}
}  // namespace

PEL_CONSOLE_COMMAND(ClearLog, ConsoleAttribute("Clear", "Log", " : Clear the shown log"));
PEL_CONSOLE_COMMAND(TimeScale, ConsoleAttribute("Time", "Scale", "(scale) : Game clock speed, 0 to 100"),
                    {"scale"});

PEL_STARTUP_HOOK(AfterSceneLoad, TavrikConsole_StoredDebugMode) {
    if (engine::Prefs::GetInt(kDebugModeKey, 0) > 0) Console::SetEnabled(true);
}

}  // namespace Tavrik
