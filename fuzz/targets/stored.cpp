// Stored files: the profile, settings, timers, the dynamic records of the configuration assets,
// the cross-promotion list and the notification store, as the program reads them back. The
// first byte picks the kind; the rest is the file's JSON text. Oracle: a record that reads
// writes a text that reads to the same record (what is saved is what loads).

#include <vector>

#include "engine/core/Json.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Notifications.h"
#include "engine/platform/testing/Reset.h"
#include "frame/Settings.h"
#include "fuzz/FuzzCommon.h"
#include "services/Config.h"
#include "services/CrossAdsConfig.h"
#include "services/InfrastructureConfig.h"
#include "services/OnlineTimer.h"
#include "services/PelProfile.h"
#include "services/Profile.h"
#include "toolkit/Core.h"
#include "toolkit/PlayerPrefsEx.h"

namespace {

template <class T>
void RoundTrip(std::string_view text) {
    T record{};
    if (!engine::FromJsonText(text, record)) return;
    std::string once = engine::ToJsonText(record);
    T again{};
    auto read = engine::FromJsonText(once, again);
    PEL_FUZZ_CHECK(read.ok, once + "\n" + read.error);
    std::string twice = engine::ToJsonText(again);
    PEL_FUZZ_CHECK(once == twice, once + "\n" + twice);
}

// The profile goes the whole way: scrambled into its file and loaded by the storage layer,
// which moves a file it cannot use aside instead of failing.
void Profile(std::string_view text) {
    const auto& type = Tavrik::RecordType<Infrastructure::Profile::Database>::Of<Pel::Model::ProfileModel>();
    const std::string file = Tavrik::PlayerPrefsEx::ObjectFilePath("Profile.Data");
    auto bytes = Tavrik::Core::Encrypt(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    engine::Files::WriteAllBytesAtomic(file, bytes);
    auto fresh = type.Create();
    auto loaded = Tavrik::PlayerPrefsEx::GetObjectOrSetAside("Profile.Data", type, fresh);
    if (loaded == fresh) {
        for (const std::string& f : engine::Files::ListFiles(engine::Application::persistentDataPath()))
            if (f.find(".unreadable-") != std::string::npos) engine::Files::DeleteFile(f);
        return;
    }
    Tavrik::PlayerPrefsEx::SetObject("Profile.Data", type, *loaded);
    auto back = Tavrik::PlayerPrefsEx::GetObject("Profile.Data", type, fresh);
    PEL_FUZZ_CHECK(back != fresh, "a saved profile did not load");
    PEL_FUZZ_CHECK(type.ToJsonText(*back) == type.ToJsonText(*loaded), type.ToJsonText(*loaded));
}

void NotificationStore(std::string_view text) {
    engine::Application::SetHeadless(false);
    engine::Files::WriteAllTextAtomic(
        engine::Files::Combine(engine::Application::persistentDataPath(), engine::Notifications::kFileName),
        text);
    pel::testing::ResetNotifications();
    engine::Notifications::Poll();
    engine::Notifications::Scheduled();
    pel::testing::ResetNotifications();
    engine::Application::SetHeadless(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    if (size == 0) return 0;
    std::string_view text = pel_fuzz::Text(data + 1, size - 1);
    switch (data[0] % 8) {
        case 0:
            Profile(text);
            break;
        case 1:
            RoundTrip<Tavrik::ObjectData<Tavrik::Settings::Data>>(text);
            break;
        case 2:
            RoundTrip<Tavrik::ObjectData<std::vector<Tavrik::Online::Timer::TimeData>>>(text);
            break;
        case 3:
            RoundTrip<Tavrik::ObjectData<Pel::Model::DynamicModel>>(text);
            break;
        case 4:
            RoundTrip<Tavrik::ObjectData<Infrastructure::Model::DynamicModel>>(text);
            break;
        case 5:
            RoundTrip<Tavrik::ObjectData<CrossAdsConfig::CrossAdsList>>(text);
            break;
        case 6:
            NotificationStore(text);
            break;
        default:
            RoundTrip<Pel::Model::ProfileModel>(text);
            break;
    }
    return 0;
}
