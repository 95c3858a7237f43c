#pragma once
// Tavrik::MobileNotification: the device side of the game's reminders.
//
// One hidden component on the persistent object "MobileNotification" (made by the start-up hook
// `Initialize`). On its first frame it cancels every notification of the application (pending
// and shown) and registers the channel: id = the application's identifier, name = its product
// name, description "Generic notifications", importance High, no badge, lights, vibration or
// do-not-disturb bypass.
//
// Departures: the first pause notice (going to the background) or quit notice after a
// foreground period raises `OnScheduleNotification` once; further pauses without a resume do
// nothing. The resume notice cancels every notification and re-arms the event. Sending goes
// through the platform's notification service (engine/platform/Notifications.h), which this
// component also polls every frame so that due notifications show on the desktop.
// Main thread only.

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace Tavrik {

class MobileNotification : public engine::Component {
public:
    // Shortest delay that is sent, in seconds.
    static constexpr int minDelay = 10;
    static constexpr const char* channelDescription = "Generic notifications";

    // Whether the scheduling event was raised since the game last came to the foreground.
    static inline bool localPushScheduled = false;

    // Start-up hook (after the first scene): creates the hidden, persistent object
    // "MobileNotification" with the component, unless a MobileNotification component exists.
    static void Initialize();

    // Text form: "title|message" (further "|" pieces are ignored). Sends nothing for an empty
    // text or one without a non-empty title and a non-empty message.
    static void SendNotification(int delaySeconds, const std::string& text, const std::string& largIcon);
    // Sends nothing when `delaySeconds` is below `minDelay`; otherwise schedules the
    // notification `delaySeconds` from now on the application's channel, with the large icon
    // named `largIcon` and the default small icon.
    static void SendNotification(int delaySeconds, const std::string& title, const std::string& message,
                                 const std::string& largIcon);

    // Raised once per departure (see above).
    static engine::Event<>& OnScheduleNotification();

    // Debug command: a test notification "This is a test!" after `delayInSeconds` (more than 9),
    // titled with the product name; otherwise logs "Delay must be greater that 10 !".
    static void TestNotif(int delayInSeconds);

    // The component, once created.
    static MobileNotification* instance();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    static void ScheduleOnce();
    static void CancelAll();
};

}  // namespace Tavrik
