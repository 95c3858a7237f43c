#include "frame/Loader.h"

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "frame/Http.h"
#include "toolkit/Crypto.h"

namespace Pel {

using Infrastructure::DownloadText;

std::string Loader::TextDigest(std::string_view text) {
    return Tavrik::Crypto::Md5Hex(Tavrik::Crypto::ToAscii(text));
}

engine::Task<> Loader::DownloadWithHttp(Infrastructure::Loader& /*loader*/, DownloadText& entry) {
    struct Wait {
        bool waiting = true;
    };
    auto wait = std::make_shared<Wait>();
    // The records live for the process; a reset for tests starts a new generation, and an answer
    // of an older one is dropped instead of written into a record that is gone.
    const uint64_t generation = Generation();
    DownloadText* record = &entry;
    Tavrik::Http::DownloadText(entry.url, [wait, generation, record](std::optional<std::string> text) {
        wait->waiting = false;
        if (Generation() != generation) return;
        if (!text || text->empty()) return;
        std::string digest = TextDigest(*text);
        std::string key = kDigestKeyPrefix + record->name;
        std::string stored = engine::Prefs::GetString(key, "");
        record->text = std::move(*text);
        record->changed = digest != stored;
        if (record->changed) engine::Prefs::SetString(key, digest);
    });
    const double start = engine::Time::realtimeSinceStartup();
    while (wait->waiting && engine::Time::realtimeSinceStartup() - start < kDownloadTimeoutSeconds) {
        engine::Task<> pause = engine::Tasks::Delay(0.1);  // named: see RunActions
        co_await pause;
    }
}

PEL_STARTUP_HOOK(BeforeSplashScreen, Loader_InstallDownloads) {
    Infrastructure::Loader::SetDownloadRoutine(&Loader::DownloadWithHttp);
}

}  // namespace Pel

PEL_REGISTER_TYPE(Pel::Loader, "Pel.Loader");
