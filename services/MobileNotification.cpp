/*
 * Sends local notifications and tells the game when to schedule them. One persistent object
 * receives the application's lifecycle calls: a pause or quit raises the scheduling event, whose
 * subscribers call SendNotification, and a return cancels what was scheduled. A shared flag limits
 * this to one scheduling per departure.
 */
#include "services/MobileNotification.h"
#include "services/testing/Reset.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Notifications.h"

namespace Tavrik {

PEL_REGISTER_TYPE(MobileNotification, "Tavrik.MobileNotification");

namespace {
constexpr const char* kTestText = "This is a test!";
constexpr const char* kTestIcon = "app_icon";

struct MobileNotificationState {
    engine::Ref<MobileNotification> instance;
    engine::Event<> onScheduleNotification;
};
MobileNotificationState& S() {
    static MobileNotificationState s;
    return s;
}
}  // namespace

void MobileNotification::Initialize() {
    // An object already present is kept, because a second one would also react to each pause and
    // quit.
    if (engine::FindObjectOfType<MobileNotification>(true)) return;
    engine::Object* o = engine::Object::Create("MobileNotification");
    o->SetHideFlags(engine::HideFlags::HideInHierarchy);
    engine::DontDestroyOnLoad(o);
    o->AddComponent<MobileNotification>();
}

void MobileNotification::SendNotification(int delaySeconds, const std::string& text,
                                          const std::string& largIcon) {
    if (text.empty()) return;
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return;
    const size_t end = text.find('|', bar + 1);
    std::string title = text.substr(0, bar);
    // For "Title|Message|more" the bars are at 5 and 13, so the message is the 13 - 5 - 1 = 7
    // characters "Message" and the rest is dropped. A text without a bar, or with an empty title
    // or message, sends nothing.
    std::string message = text.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    if (title.empty() || message.empty()) return;
    SendNotification(delaySeconds, title, message, largIcon);
}

void MobileNotification::SendNotification(int delaySeconds, const std::string& title,
                                          const std::string& message, const std::string& largIcon) {
    // Delays below the minimum are dropped silently here; TestNotif makes the same check itself so
    // that it can log the reason.
    if (delaySeconds < minDelay) return;
    engine::Notification n;
    n.title = title;
    n.text = message;
    n.largeIcon = largIcon;
    n.fireTime = engine::Notifications::Now() + delaySeconds;
    // The channel id must match the one registered in Start; both use the application identifier.
    engine::Notifications::SendNotification(n, engine::Application::identifier());
}

engine::Event<>& MobileNotification::OnScheduleNotification() { return S().onScheduleNotification; }

void MobileNotification::TestNotif(int delayInSeconds) {
    if (delayInSeconds > minDelay - 1) {
        // Four arguments select the overload with a separate title, so a "|" in the product name
        // is not treated as a separator.
        SendNotification(delayInSeconds, engine::Application::productName(), kTestText, kTestIcon);
    } else {
        engine::Log::Infof("Delay must be greater that {} !", minDelay);
    }
}

MobileNotification* MobileNotification::instance() { return S().instance.Get(); }

void MobileNotification::Awake() { S().instance = this; }

void MobileNotification::Start() {
    // Clears reminders left from an earlier run, now that the player is back.
    CancelAll();
    engine::NotificationChannel channel;
    channel.id = engine::Application::identifier();
    channel.name = engine::Application::productName();
    channel.description = channelDescription;
    channel.importance = engine::NotificationImportance::High;
    channel.canShowBadge = false;
    channel.enableLights = false;
    channel.enableVibration = false;
    channel.canBypassDnd = false;
    engine::Notifications::RegisterChannel(channel);
}

void MobileNotification::Update() { engine::Notifications::Poll(); }

void MobileNotification::OnDestroy() {
    // Only the registered object clears the reference, so destroying another instance leaves it
    // intact.
    if (S().instance.Get() == this) S().instance.Clear();
}

void MobileNotification::OnApplicationPause(bool paused) {
    if (paused) {
        ScheduleOnce();
    } else {
        CancelAll();
        // Rearms the flag, so the next pause schedules again.
        localPushScheduled = false;
    }
}

// Quitting after a pause adds nothing, as the flag is already set; quitting without one schedules
// here.
void MobileNotification::OnApplicationQuit() { ScheduleOnce(); }

void MobileNotification::ScheduleOnce() {
    if (localPushScheduled) return;
    // Set before the event is raised, so a handler that leads back here cannot raise it again.
    localPushScheduled = true;
    S().onScheduleNotification.Invoke();
}

void MobileNotification::CancelAll() { engine::Notifications::CancelAllNotifications(); }

PEL_STARTUP_HOOK(AfterSceneLoad, MobileNotification_Initialize) { MobileNotification::Initialize(); }

}  // namespace Tavrik

// Test support (services/testing/Reset.h): forgets the state above.
void pel::testing::ResetMobileNotification() {
    using namespace Tavrik;
    // The object must be destroyed before the reference is cleared, since the reference is how it
    // is found.
    if (MobileNotification* m = S().instance.Get()) engine::Destroy(m->gameObject());
    S().instance.Clear();
    S().onScheduleNotification.Clear();
    MobileNotification::localPushScheduled = false;
}
