#include "frame/Settings.h"
#include "frame/testing/Reset.h"

#include "engine/core/Log.h"
#include "toolkit/PlayerPrefsEx.h"

namespace Tavrik {

Settings::Data& Settings::data() {
    static auto* d = new Data();
    return *d;
}

void Settings::Load() {
    try {
        data() = PlayerPrefsEx::GetObject(kDataKey, data());
    } catch (const StorageError&) {
        // Already logged with the file and the parser's message.
        engine::Log::Error("Settings: keeping the settings in memory");
    }
}

void Settings::Save() { PlayerPrefsEx::SetObject(kDataKey, data()); }

void Settings::Awake() {
    Load();
    // Must follow Load, which replaces the whole record, so that the scene's terms win over stored
    // ones.
    data().terms = terms;
}

void Settings::OnApplicationPause(bool) { Save(); }

void Settings::OnApplicationQuit() { Save(); }

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::Settings, "Settings");

// Test support (frame/testing/Reset.h): forgets the state above.
void pel::testing::ResetSettings() { Tavrik::Settings::data() = Tavrik::Settings::Data(); }
