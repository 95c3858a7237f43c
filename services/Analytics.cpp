/*
 * Passes reports and remote reads to one installed adapter through two guarded helpers, so a
 * throwing adapter cannot disturb the game. The adapter and the progress of the
 * remote-configuration fetch share one process-wide record. Initialize stores the adapter and
 * registers two loader actions: the first starts a chain of fetch attempts that runs beside
 * loading, the second polls the flag that ends the chain. Each attempt carries the generation it
 * was started in, and answers from an older generation are dropped.
 */
#include "services/Analytics.h"
#include "services/testing/Reset.h"

#include <cctype>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/platform/Application.h"
#include "services/Profile.h"
#include "toolkit/Loader.h"
#include "toolkit/Utils.h"

namespace Infrastructure {

namespace {

constexpr int32_t kMaxFetchTries = 5;       // attempts before fetching gives up
constexpr double kRetryDelaySeconds = 0.5;  // between a failed attempt and the next
constexpr double kWaitPollSeconds = 0.1;    // how often the post-load action looks again
// Checked only between polls, so the wait can overrun this by about one poll interval.
constexpr float kWaitLimitSeconds = 3.0f;   // game time the post-load action waits at most

struct State {
    // Null until Initialize; a non-null value is also what makes a second Initialize do nothing.
    std::shared_ptr<Analytics::IAnalytics> analytics;
    int32_t remoteConfigTries = 0;
    // Means that fetching is over, not that it succeeded: the last failed attempt sets it too.
    bool remoteConfigReceived = false;
    // Bumped by pel::testing::ResetAnalytics so that callbacks of an earlier adapter change nothing.
    uint64_t generation = 0;
};

// Created on first use and never deleted, so start-up hooks can reach it in any order and late
// callbacks still find it at exit.
State& S() {
    static auto* s = new State();
    return *s;
}

// The guard's context for a failure of `what` ("[Analytics] ToString: ...").
auto Failing(const char* what) {
    // Captures the bare pointer, so `what` must outlive the returned callable; callers pass string
    // literals. The text is built only when the callable is invoked.
    return [what] { return std::string(Analytics::logName) + what; };
}

// Calls `fn` with the adapter when one is installed; failures are logged and swallowed.
template <class F>
void Forward(const char* what, F&& fn) {
    auto analytics = S().analytics;  // kept alive for the call
    if (!analytics) return;
    engine::Guard(Failing(what), [&] { fn(*analytics); });
}

// The adapter's value for `key`, or `def` without an adapter or when the adapter fails.
template <class T>
T Read(const std::string& key, T def) {
    auto analytics = S().analytics;
    if (!analytics) return def;
    // Starts as the default, so an adapter that throws before the assignment leaves the default to
    // be returned.
    T value = def;
    engine::Guard(Failing("RemoteConfig.Get"), [&] { value = analytics->GetRemoteConfigValue(key, def); });
    return value;
}

// Turns "Gem Rush 2" into "gemrush2". Only the space character is dropped; tabs stay. The cast to
// unsigned char is needed because std::tolower is undefined for negative values.
std::string CrossLabel(const std::string& name) {
    std::string label;
    label.reserve(name.size());
    for (char c : name)
        if (c != ' ') label.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return label;
}

// Declared ahead because a failed attempt's outcome schedules the next attempt through it.
void FetchRemoteConfig(double delaySeconds);

// One attempt's outcome. Only the first answer of an attempt counts.
void OnFetched(uint64_t generation, bool success) {
    State& s = S();
    if (generation != s.generation || s.remoteConfigReceived) return;
    // The count already includes the attempt being answered: failures at counts 1 to 4 schedule
    // another attempt, a failure at 5 ends fetching. Five failures therefore include four delays,
    // 2 seconds in all, besides the time the adapter takes.
    if (success || s.remoteConfigTries >= kMaxFetchTries) s.remoteConfigReceived = true;
    else FetchRemoteConfig(kRetryDelaySeconds);
}

// The generation is fixed by the caller before the delay, so a reset that happens while this is
// suspended is noticed afterwards.
engine::Task<> FetchAttempt(double delaySeconds, uint64_t generation) {
    if (delaySeconds > 0) co_await engine::Tasks::Delay(delaySeconds);
    State& s = S();
    // Read after the delay, since the state may have changed meanwhile; the local copy keeps the
    // adapter alive during the call.
    auto analytics = s.analytics;
    if (generation != s.generation || !analytics) co_return;
    // Counted before the request, because the adapter may answer from inside FetchRemoteConfig and
    // OnFetched reads this count.
    ++s.remoteConfigTries;
    // One flag per attempt, held on the heap because the adapter may keep the callback after this
    // coroutine has finished. It also covers an adapter that answers and then throws: the failure
    // reported below is then ignored.
    auto answered = std::make_shared<bool>(false);
    auto onReceived = [generation, answered](bool success) {
        if (std::exchange(*answered, true)) return;
        OnFetched(generation, success);
    };
    // A fetch that cannot even start counts as a failed attempt.
    if (!engine::Guard(Failing("FetchRemoteConfig"), [&] { analytics->FetchRemoteConfig(onReceived); }))
        onReceived(false);
}

void FetchRemoteConfig(double delaySeconds) {
    // Runs on by itself; the task completes when the attempt has been made.
    FetchAttempt(delaySeconds, S().generation);
}

// Does not wait for an answer, so loading goes on while the attempts run; WaitForRemoteConfig does
// the waiting.
engine::Task<> StartFetching() {
    FetchRemoteConfig(0);
    co_await engine::Tasks::Yield();
}

engine::Task<> WaitForRemoteConfig() {
    engine::Log::Info(std::string(Analytics::logName) + "Wait for remote config...");
    auto watch = Tavrik::Utils::StopWatch::Create();
    // When fetching has already ended, the body never runs and start-up is not delayed. On a
    // timeout the attempts continue, and a later success still sets the flag.
    while (!S().remoteConfigReceived && watch.Timer() < kWaitLimitSeconds)
        co_await engine::Tasks::Delay(kWaitPollSeconds);
    engine::Log::Info(std::string(Analytics::logName) + "Remote config received? " +
                      (S().remoteConfigReceived ? "True" : "False"));
    // Both properties are sent whether or not the configuration arrived.
    bool online = engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
    Forward("SetUserProperty", [online](Analytics::IAnalytics& a) {
        a.SetUserProperty("internet", online ? "online" : "offline");
    });
    Forward("SetUserProperty", [](Analytics::IAnalytics& a) { a.SetUserProperty("market", "google"); });
}

}  // namespace

void Analytics::Initialize(std::shared_ptr<IAnalytics> analyticsInstance) {
    State& s = S();
    if (!analyticsInstance || s.analytics) return;
    s.analytics = std::move(analyticsInstance);
    std::string text;
    // If ToString throws, the text stays empty, and the log line and the loader registrations
    // still follow.
    engine::Guard(Failing("ToString"), [&] { text = s.analytics->ToString(); });
    engine::Log::Info(std::string(logName) + "Initialized with analytic instance: " + text);
    Loader::AddPreloadAction(10, &StartFetching, "Analytics");
    Loader::AddPostloadAction(80, &WaitForRemoteConfig, "Analytics");
}

// The explicit type argument in these overloads selects the matching GetRemoteConfigValue of the
// adapter.
std::string Analytics::RemoteConfig::Get(const std::string& key, const std::string& defaultValue) {
    return Read<std::string>(key, defaultValue);
}
// A null default becomes empty text, since building a std::string from a null pointer is
// undefined.
std::string Analytics::RemoteConfig::Get(const std::string& key, const char* defaultValue) {
    return Read<std::string>(key, defaultValue ? defaultValue : "");
}
int32_t Analytics::RemoteConfig::Get(const std::string& key, int32_t defaultValue) {
    return Read<int32_t>(key, defaultValue);
}
float Analytics::RemoteConfig::Get(const std::string& key, float defaultValue) {
    return Read<float>(key, defaultValue);
}

// Capturing the arguments by reference works here and in the reports below because Forward runs
// the lambda before it returns.
void Analytics::Design::NewEvent(const std::string& eventName) {
    Forward("LogEvent", [&](IAnalytics& a) { a.LogEvent(eventName); });
}
void Analytics::Design::NewEvent(const std::string& eventName, const std::string& eventAction,
                                 const std::string& eventLabel) {
    Forward("LogEvent", [&](IAnalytics& a) { a.LogEvent(eventName, eventAction, eventLabel); });
}
void Analytics::Design::NewEvent(const std::string& eventName,
                                 const std::map<std::string, std::string>& eventParams) {
    Forward("LogEvent", [&](IAnalytics& a) { a.LogEvent(eventName, eventParams); });
}

void Analytics::Level::Start(int32_t number) { Start("default", number); }
void Analytics::Level::Start(const std::string& mode, int32_t number) {
    Forward("LevelStart", [&](IAnalytics& a) { a.LevelStart(mode, number); });
}
void Analytics::Level::End(int32_t number, bool winner) { End("default", number, winner); }
void Analytics::Level::End(const std::string& mode, int32_t number, bool winner) {
    Forward("LevelEnd", [&](IAnalytics& a) { a.LevelEnd(mode, number, winner); });
}

void Analytics::Resources::Earn(const std::string& item, const std::string& currency, int32_t value) {
    Forward("EarnReource", [&](IAnalytics& a) { a.EarnReource(item, currency, value); });
}
void Analytics::Resources::Spend(const std::string& item, const std::string& currency, int32_t value) {
    Forward("SpendReource", [&](IAnalytics& a) { a.SpendReource(item, currency, value); });
}

// Only the place's type and name are reported; its reward and show pattern are not.
void Analytics::Ad::Request(const AdPlace& adplace) {
    Forward("AdShowRequest", [&](IAnalytics& a) { a.AdShowRequest(adplace.type, adplace.name); });
}
void Analytics::Ad::Failed(const AdPlace& adplace) {
    Forward("AdShowFailed", [&](IAnalytics& a) { a.AdShowFailed(adplace.type, adplace.name); });
}
// Sent as a general three-part event, not through the adapter's ad calls.
void Analytics::Ad::Cross::Show(const std::string& name) {
    Forward("LogEvent", [&](IAnalytics& a) { a.LogEvent("croosad", "show", CrossLabel(name)); });
}
void Analytics::Ad::Cross::Clicked(const std::string& name) {
    Forward("LogEvent", [&](IAnalytics& a) { a.LogEvent("croosad", "click", CrossLabel(name)); });
}

int32_t Analytics::RemoteConfigTries() { return S().remoteConfigTries; }
bool Analytics::RemoteConfigReceived() { return S().remoteConfigReceived; }
bool Analytics::IsInitialized() { return static_cast<bool>(S().analytics); }

// Needs no adapter yet: each report looks it up when it is made, so changes before Initialize are
// dropped and later ones go through. Calling this again just assigns the same callbacks.
void Analytics::InstallProfileReporter() {
    Profile::resourceReporter.earn = [](const std::string& item, const std::string& currency, int value) {
        Resources::Earn(item, currency, value);
    };
    Profile::resourceReporter.spend = [](const std::string& item, const std::string& currency, int value) {
        Resources::Spend(item, currency, value);
    };
}

// The profile's currency changes become analytics resource events.
PEL_STARTUP_HOOK(BeforeSplashScreen, Analytics_InstallProfileReporter) {
    Analytics::InstallProfileReporter();
}

}  // namespace Infrastructure

// Test support (services/testing/Reset.h): forgets the state above.
void pel::testing::ResetAnalytics() {
    Infrastructure::State& s = Infrastructure::S();
    // Dropping the adapter lets Initialize accept a new one.
    s.analytics.reset();
    s.remoteConfigTries = 0;
    s.remoteConfigReceived = false;
    // Makes attempts still in their delay, and answers still to come, fail the generation check.
    // Without it an old answer could end the next adapter's fetching.
    ++s.generation;
}
