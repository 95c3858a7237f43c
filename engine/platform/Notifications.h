#pragma once
// The platform's local notification service, desktop form: notification channels, notifications
// scheduled at a fire time, cancelling, and the list of what is pending or shown.
//
// On a phone the system keeps the scheduled notifications and shows them at their fire time
// while the game is away. Here the service keeps them in "notifications.json" in the persistent
// data folder, replaced atomically on every change, and "shows" one by logging it once its
// fire time has come: those that came due while the game was not running are shown when the
// service is first used in the next run, and later ones when `Poll` finds them due. A shown
// notification stays in the shown list (as in a notification tray) until it is cancelled.
//
// In headless mode (Application::IsHeadless at first use) nothing is read from or written to
// the disk: the lists live in memory for the run, and every accepted notification is also
// appended to `Sent()` so tests and reports can see what the game asked for.
//
// Titles, texts and icon names are data, never paths or commands: icon names must look like
// resource names (lower-case letters, digits, "_") and are only stored. A stored file that does
// not decode is logged and the service starts empty. Main thread only. Log lines carry the tag
// "Notifications: ".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Reflect.h"

namespace engine {

// The service's importance scale (Low, Default and High as on the phone; 1 is unused).
enum class NotificationImportance : int32_t { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
    std::string id;  // not empty; notifications name their channel by it
    std::string name;
    std::string description;
    NotificationImportance importance = NotificationImportance::Default;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    bool canBypassDnd = false;              // shown even in do-not-disturb mode
    std::vector<int64_t> vibrationPattern;  // milliseconds, off and on alternating; empty: none
    PEL_FIELDS(id, name, description, importance, canShowBadge, enableLights, enableVibration, canBypassDnd,
               vibrationPattern)
};

struct Notification {
    std::string title;
    std::string text;
    std::string smallIcon;  // icon name; empty: the application's default small icon
    std::string largeIcon;  // icon name; empty: none
    int64_t fireTime = 0;   // seconds since 1970-01-01 00:00:00 UTC
    PEL_FIELDS(title, text, smallIcon, largeIcon, fireTime)
};

// A notification the service accepted.
struct ScheduledNotification {
    int32_t id = 0;  // > 0, unique within the stored lists
    std::string channelId;
    Notification notification;
    PEL_FIELDS(id, channelId, notification)
};

class Notifications {
public:
    Notifications() = delete;

    // At most this many notifications are pending at once; further ones are refused.
    static constexpr size_t kMaxScheduled = 64;
    // The file, in the persistent data folder.
    static constexpr const char* kFileName = "notifications.json";

    // Creates the channel or replaces the one with the same id. An empty id is refused.
    static bool RegisterChannel(const NotificationChannel& channel);
    static void DeleteChannel(const std::string& id);
    // The channel with that id, or null. The pointer lasts until the channels change.
    static const NotificationChannel* GetChannel(const std::string& id);
    static const std::vector<NotificationChannel>& Channels();

    // Schedules the notification on the channel; one whose fire time has already come is shown
    // at once. Returns its id, or 0 when it was refused (unknown channel, too many pending): the
    // reason is logged. An icon name that is not a resource name is logged and left out.
    static int32_t SendNotification(const Notification& notification, const std::string& channelId);
    // Removes the notification, pending or shown.
    static void CancelNotification(int32_t id);
    // Removes every pending and every shown notification.
    static void CancelAllNotifications();
    // Removes the shown ones only.
    static void CancelAllDisplayedNotifications();

    // Pending notifications in the order sent, and the shown ones in the order shown.
    static const std::vector<ScheduledNotification>& Scheduled();
    static const std::vector<ScheduledNotification>& Displayed();
    // Headless mode: every notification accepted this run, oldest first (cancelling keeps them).
    static const std::vector<ScheduledNotification>& Sent();
    static void ClearSent();

    // Shows the pending notifications whose fire time has come. Cheap when none is due (no
    // allocation): call it every frame. Returns how many were shown.
    static int Poll();

    // Seconds since 1970-01-01 00:00:00 UTC by the service's clock (the system clock unless
    // replaced); an empty function restores the system clock.
    static int64_t Now();
    static void SetClock(std::function<int64_t()> clock);

    // Where the lists are stored ("" in headless mode).
    static std::string FilePath();
};

}  // namespace engine
