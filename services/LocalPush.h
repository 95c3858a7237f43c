#pragma once
// Infrastructure::LocalPush: which reminders the game schedules when the player leaves.
//
// The reminders are the notifications record of the infrastructure configuration
// (Config::Notifications()). When start-up loading completes, LocalPush subscribes its
// scheduling step to MobileNotification::OnScheduleNotification and takes the remote text
// "notifications": a record with a version above 0 replaces the configured one for the run (it
// is not stored here). Each departure schedules every item that has texts once, `delaySeconds`
// after leaving, with the large icon "app_icon", and rotates through the item's texts: the
// plain preference integer "LocalPush.Notif." + position + ".Index" counts the item's
// schedulings (it advances even when the text or the delay is not sendable). Log lines carry
// the tag "[LocalPush] ". Main thread only.
//
// The game never calls LocalPush: a start-up hook installs it. The operations below are that
// hook's work, public for tests.

#include <cstddef>
#include <string>

namespace Infrastructure {

class LocalPush {
public:
    LocalPush() = delete;

    static constexpr const char* logName = "[LocalPush] ";
    static constexpr const char* largeIcon = "app_icon";
    // Remote texts shorter than this are taken as "nothing sent".
    static constexpr size_t kMinRemoteLength = 5;

    // Subscribes `OnLoadCompleted` to the loader's completion event.
    static void Install();
    // The completion handler: subscribes the scheduling step (once, however often it runs),
    // then applies the remote record.
    static void OnLoadCompleted();
    // The scheduling step, run on every scheduling event.
    static void ScheduleNotifications();

    // "LocalPush.Notif." + index + ".Index".
    static std::string CounterKey(size_t index);
};

}  // namespace Infrastructure
