/*
 * Keeps channels, pending notifications and shown ones in one process-wide state, and mirrors them
 * to a JSON file. Nearly every public call first goes through EnsureLoaded, which reads the file
 * once and shows what came due in the meantime. A notification enters the pending list in
 * SendNotification and moves to the shown list in ShowDue, which runs on load, on sending and from
 * Poll. Changes to the lists end in Store, which rewrites the whole file, or does nothing in
 * headless mode. The earliest pending fire time is cached so that Poll can usually return after
 * one comparison.
 */
#include "engine/platform/Notifications.h"
#include "engine/platform/testing/Reset.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"

namespace engine {

namespace {

constexpr int32_t kFileVersion = 1;
// Stands for "nothing pending". As the largest value it is also the neutral start for the minimum
// in UpdateEarliest.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// What the file holds.
struct StoredNotifications {
    int32_t version = kFileVersion;
    int32_t nextId = 1;
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> scheduled;
    std::vector<ScheduledNotification> displayed;
    PEL_FIELDS(version, nextId, channels, scheduled, displayed)
};

struct NotificationState {
    bool isLoaded = false;
    bool isHeadless = false;  // decided at load
    std::string filePath;     // "" in headless mode
    StoredNotifications data;
    // Kept outside `data`, so it is never written to the file and cancelling does not touch it.
    std::vector<ScheduledNotification> sent;
    int64_t earliest = kNever;  // the smallest fire time among `data.scheduled`
    std::function<int64_t()> clock;
};

NotificationState& S() {
    static NotificationState s;
    return s;
}

std::string LocalTimeText(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // A time whose year does not fit in std::tm gives null; the plain number of seconds is logged
    // instead.
    if (!localtime_r(&t, &tm)) return std::to_string(unixSeconds);
    // Large enough even for a ten-digit year: 25 characters and the terminator.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

// Accepts 1 to 64 characters: "icon_2" passes, "Icon.png" fails on the capital and the dot. Empty
// fails too, so SendNotification tests for it first, since there it means that no icon was named.
bool IsIconName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Has to run after every change to the pending list. A value left too late would make Poll hold
// back a due notification.
void UpdateEarliest() {
    int64_t earliest = kNever;
    for (const auto& n : S().data.scheduled)
        earliest = std::min(earliest, n.notification.fireTime);
    S().earliest = earliest;
}

// A failed write is only logged. The lists in memory stay as they are, and the next change writes
// them all again.
void Store() {
    NotificationState& s = S();
    if (s.isHeadless) return;
    std::string error;
    if (!Files::WriteAllTextAtomic(s.filePath, ToJsonText(s.data, true), &error))
        Log::Errorf("Notifications: cannot store the notifications: {}", error);
}

// Moves the due notifications to the shown list, logging each. Returns how many moved.
int ShowDue(int64_t now) {
    NotificationState& s = S();
    int shown = 0;
    auto& pending = s.data.scheduled;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->notification.fireTime > now) {
            ++it;
            continue;
        }
        const Notification& n = it->notification;
        Log::Infof("Notifications: shown \"{}\": \"{}\" (channel \"{}\", due {})", Log::Printable(n.title),
                   Log::Printable(n.text), Log::Printable(it->channelId), LocalTimeText(n.fireTime));
        // The log line above must come first, because `n` refers into the element that is moved
        // from here.
        s.data.displayed.push_back(std::move(*it));
        it = pending.erase(it);
        ++shown;
    }
    // The shown list shares the limit of the pending one, and the oldest entries go first: with 70
    // shown, the first 6 are erased and 64 remain.
    if (s.data.displayed.size() > Notifications::kMaxScheduled)
        s.data.displayed.erase(s.data.displayed.begin(),
                               s.data.displayed.end() - static_cast<ptrdiff_t>(Notifications::kMaxScheduled));
    UpdateEarliest();
    return shown;
}

// Keeps the ids unique and positive whatever the file said.
void Repair(StoredNotifications& data) {
    int32_t top = 0;
    auto fix = [&](std::vector<ScheduledNotification>& list) {
        // 0 is what SendNotification returns for a refusal, so a stored entry must not carry it.
        std::erase_if(list, [](const ScheduledNotification& n) { return n.id <= 0; });
        for (auto& n : list)
            top = std::max(top, n.id);
    };
    fix(data.scheduled);
    fix(data.displayed);
    // With 7 as the highest stored id and nextId 3, nextId becomes 8. When the highest id is the
    // largest int32, counting starts again at 1 and NextId steps over those in use.
    if (data.nextId <= top) data.nextId = top == std::numeric_limits<int32_t>::max() ? 1 : top + 1;
    if (data.nextId <= 0) data.nextId = 1;
}

void EnsureLoaded() {
    NotificationState& s = S();
    if (s.isLoaded) return;
    s.isLoaded = true;
    s.data = {};
    s.isHeadless = Application::IsHeadless();
    s.filePath =
        s.isHeadless ? "" : Files::Combine(Application::persistentDataPath(), Notifications::kFileName);
    if (!s.isHeadless) {
        std::string error;
        if (auto text = Files::ReadAllText(s.filePath, &error)) {
            StoredNotifications loaded;
            if (auto result = FromJsonText(*text, loaded); !result) {
                Log::Errorf(
                    "Notifications: the stored notifications in \"{}\" do not decode ({}); starting with "
                    "none",
                    s.filePath, result.error);
            } else {
                Repair(loaded);
                s.data = std::move(loaded);
            }
        } else if (!error.empty()) {
            // A read that fails without an error text is passed over silently, and the lists start
            // empty.
            Log::Errorf("Notifications: cannot read the stored notifications: {}", error);
        }
    }
    UpdateEarliest();
    // The file is rewritten only when something moved, so a load with nothing due leaves it
    // untouched.
    if (ShowDue(Notifications::Now()) > 0) Store();
}

// Starts at the stored counter and skips ids in either list. With nextId 5 and ids 5 and 6 in use,
// it returns 7 and leaves 8 for the next call. The step after the largest int32 is 1, which avoids
// signed overflow and keeps ids positive.
int32_t NextId() {
    auto& data = S().data;
    auto taken = [&](int32_t id) {
        auto has = [id](const ScheduledNotification& n) { return n.id == id; };
        return std::any_of(data.scheduled.begin(), data.scheduled.end(), has) ||
               std::any_of(data.displayed.begin(), data.displayed.end(), has);
    };
    int32_t id = data.nextId;
    while (taken(id))
        id = id == std::numeric_limits<int32_t>::max() ? 1 : id + 1;
    data.nextId = id == std::numeric_limits<int32_t>::max() ? 1 : id + 1;
    return id;
}

}  // namespace

bool Notifications::RegisterChannel(const NotificationChannel& channel) {
    EnsureLoaded();
    if (channel.id.empty()) {
        Log::Error("Notifications: a channel needs an id; not registered");
        return false;
    }
    auto& channels = S().data.channels;
    auto it = std::find_if(channels.begin(), channels.end(),
                           [&](const NotificationChannel& c) { return c.id == channel.id; });
    // Replacing in place keeps the channel's position in Channels().
    if (it != channels.end()) *it = channel;
    else channels.push_back(channel);
    Store();
    return true;
}

// Notifications already pending on the channel stay and are still shown, since ShowDue does not
// look the channel up.
void Notifications::DeleteChannel(const std::string& id) {
    EnsureLoaded();
    if (std::erase_if(S().data.channels, [&](const NotificationChannel& c) { return c.id == id; }) > 0)
        Store();
}

const NotificationChannel* Notifications::GetChannel(const std::string& id) {
    EnsureLoaded();
    for (const auto& c : S().data.channels)
        if (c.id == id) return &c;
    return nullptr;
}

const std::vector<NotificationChannel>& Notifications::Channels() {
    EnsureLoaded();
    return S().data.channels;
}

int32_t Notifications::SendNotification(const Notification& notification, const std::string& channelId) {
    EnsureLoaded();
    NotificationState& s = S();
    if (!GetChannel(channelId)) {
        Log::Errorf("Notifications: no channel \"{}\" is registered; \"{}\" is not sent",
                    Log::Printable(channelId), Log::Printable(notification.title));
        return 0;
    }
    if (s.data.scheduled.size() >= kMaxScheduled) {
        Log::Errorf("Notifications: {} notifications are already pending; \"{}\" is not sent", kMaxScheduled,
                    Log::Printable(notification.title));
        return 0;
    }
    ScheduledNotification entry{NextId(), channelId, notification};
    for (std::string* icon : {&entry.notification.smallIcon, &entry.notification.largeIcon}) {
        if (!icon->empty() && !IsIconName(*icon)) {
            Log::Warningf(
                "Notifications: \"{}\" is not an icon name (lower-case letters, digits, _); left out",
                Log::Printable(*icon));
            icon->clear();
        }
    }
    const int32_t id = entry.id;
    // Copied before the move below, and after the icon names were cleaned, so Sent() holds what
    // was really accepted.
    if (s.isHeadless) s.sent.push_back(entry);
    s.data.scheduled.push_back(std::move(entry));
    UpdateEarliest();
    // Shows this one at once if its time has come, along with any other that is due. The Store
    // that follows then covers both the new entry and the moves.
    ShowDue(Now());
    Store();
    return id;
}

void Notifications::CancelNotification(int32_t id) {
    EnsureLoaded();
    auto same = [id](const ScheduledNotification& n) { return n.id == id; };
    size_t removed = std::erase_if(S().data.scheduled, same) + std::erase_if(S().data.displayed, same);
    if (removed == 0) return;
    UpdateEarliest();
    Store();
}

void Notifications::CancelAllNotifications() {
    EnsureLoaded();
    auto& data = S().data;
    bool had = !data.scheduled.empty() || !data.displayed.empty();
    data.scheduled.clear();
    data.displayed.clear();
    UpdateEarliest();
    if (had) Store();
}

void Notifications::CancelAllDisplayedNotifications() {
    EnsureLoaded();
    if (S().data.displayed.empty()) return;
    S().data.displayed.clear();
    // The pending list is unchanged, so the cached earliest time still holds.
    Store();
}

const std::vector<ScheduledNotification>& Notifications::Scheduled() {
    EnsureLoaded();
    return S().data.scheduled;
}

const std::vector<ScheduledNotification>& Notifications::Displayed() {
    EnsureLoaded();
    return S().data.displayed;
}

// Needs no load first: only SendNotification fills this list, and it loads before doing so.
const std::vector<ScheduledNotification>& Notifications::Sent() { return S().sent; }

void Notifications::ClearSent() { S().sent.clear(); }

int Notifications::Poll() {
    EnsureLoaded();
    // With nothing pending the clock is not even read.
    if (S().earliest == kNever || Now() < S().earliest) return 0;
    int shown = ShowDue(Now());
    if (shown > 0) Store();
    return shown;
}

int64_t Notifications::Now() {
    if (S().clock) return S().clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Does not load the state. A clock set before the first use therefore also decides which stored
// notifications count as due on load.
void Notifications::SetClock(std::function<int64_t()> clock) { S().clock = std::move(clock); }

std::string Notifications::FilePath() {
    EnsureLoaded();
    return S().filePath;
}

}  // namespace engine

// Test support (engine/platform/testing/Reset.h): forgets the state above.
void pel::testing::ResetNotifications() { engine::S() = engine::NotificationState{}; }
