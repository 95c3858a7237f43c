// Console command lines: whatever is typed into the debug console's field. Only declared
// commands may run; any text must be taken without harm.

#include "toolkit/Console.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "fuzz/FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    Tavrik::Console::RunCommand(pel_fuzz::Text(data, size));
    // Commands may save logs, change the clock or wipe the data: start each input afresh.
    for (const std::string& f : engine::Files::ListFiles(engine::Application::temporaryCachePath()))
        engine::Files::DeleteFile(f);
    engine::Time::SetTimeScale(1);
    return 0;
}
