/*
 * Turns the configured reminders into local notifications each time the notification service
 * announces a departure. The work starts when loading completes: the scheduling step is subscribed
 * first, then a remote record may replace the configured one. Each scheduling pass reads the
 * record afresh and keeps one counter per item position to rotate its texts.
 */
#include "services/LocalPush.h"
#include "services/testing/Reset.h"

#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"
#include "services/Analytics.h"
#include "services/Config.h"
#include "services/MobileNotification.h"
#include "toolkit/Loader.h"

namespace Infrastructure {

namespace {
constexpr const char* kRemoteKey = "notifications";

struct LocalPushState {
    engine::Connection scheduling;  // to MobileNotification::OnScheduleNotification
};
LocalPushState& S() {
    static LocalPushState s;
    return s;
}

// Remote text for a log line: control characters shown as "?".
std::string Printable(std::string text) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
    // negative there and wrongly turn into "?".
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}
}  // namespace

std::string LocalPush::CounterKey(size_t index) {
    // The key depends on position alone, so an item moved to another place in the list continues
    // the counter of that place.
    return "LocalPush.Notif." + std::to_string(index) + ".Index";
}

void LocalPush::Install() {
    Loader::OnLoadCompleted().Add([] { OnLoadCompleted(); });
}

void LocalPush::OnLoadCompleted() {
    // Subscribing comes before the remote step because that step can return early; the configured
    // reminders must work without a remote record.
    S().scheduling =
        Tavrik::MobileNotification::OnScheduleNotification().Connect([] { ScheduleNotifications(); });
    engine::Log::Info(std::string(logName) + "Initialized Notifications.");

    const std::string remote = Analytics::RemoteConfig::Get(kRemoteKey, "");
    if (remote.size() < kMinRemoteLength) return;
    engine::Log::Info(std::string(logName) + "Remote config -> notifications received! " + Printable(remote));
    Model::Notifications parsed;
    if (auto result = engine::FromJsonText(remote, parsed); !result) {
        engine::Log::Errorf("{}the remote notifications record is not valid ({}); keeping the configured one",
                            logName, result.error);
        return;
    }
    // A remote text that omits the version leaves it at 0 and so changes nothing.
    if (parsed.notifications > 0) Config::Notifications() = std::move(parsed);
}

void LocalPush::ScheduleNotifications() {
    // A copy: the record may be replaced while the notifications are sent.
    const std::vector<Model::Notifications::Item> items = Config::Notifications().items;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item.texts.empty()) continue;
        const std::string key = CounterKey(i);
        const int n = engine::Prefs::GetInt(key, 0);
        // The counter restarts at 0 after the largest int, since adding 1 there would be signed
        // overflow.
        engine::Prefs::SetInt(key, n == std::numeric_limits<int>::max() ? 0 : n + 1);
        const int count = static_cast<int>(item.texts.size());
        // The double remainder keeps the index in range even for a negative stored counter: with 3
        // texts, 4 gives 1, and -1 gives -1 + 3 = 2.
        const std::string& text = item.texts[static_cast<size_t>(((n % count) + count) % count)];
        Tavrik::MobileNotification::SendNotification(item.delaySeconds, text, largeIcon);
        engine::Log::Info(std::string(logName) + "Scheduled notification delay " +
                          std::to_string(item.delaySeconds) + " > " + Printable(text));
    }
}

PEL_STARTUP_HOOK(AfterSceneLoad, LocalPush_Install) { LocalPush::Install(); }

}  // namespace Infrastructure

// Test support (services/testing/Reset.h): forgets the state above.
void pel::testing::ResetLocalPush() { Infrastructure::S().scheduling.Disconnect(); }
