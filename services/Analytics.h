#pragma once
// Analytics: the one entry point through which the system reports events and reads remote
// configuration. It talks to no analytics service itself: an adapter implementing
// `Analytics::IAnalytics` is installed once with `Initialize`, and every report and remote read
// is forwarded to it.
//
// Without an adapter every report is a silent no-op and every remote read returns its default.
// An adapter that throws is logged ("[Analytics] " tag) and the failure never reaches the
// caller; remote reads then return their defaults.
//
// Installing the adapter also registers two start-up actions with the loader: a pre-load action
// (priority 10) that starts fetching remote configuration (at most 5 attempts, 500 ms apart after
// each failure) and a post-load action (priority 80) that holds start-up until the values have
// arrived, at most 3 seconds of game time, then sets the user properties "internet" and "market".
// Main thread only; the adapter's fetch callback is expected on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "services/AdPlaces.h"

namespace Infrastructure {

class Analytics {
public:
    static constexpr const char* logName = "[Analytics] ";

    // The analytics service adapter, implemented outside the system.
    class IAnalytics {
    public:
        virtual ~IAnalytics() = default;
        virtual void SetUserProperty(const std::string& key, const std::string& value) = 0;
        // One fetch attempt; `onReceived` is called once with its outcome.
        virtual void FetchRemoteConfig(std::function<void(bool success)> onReceived) = 0;
        virtual std::string GetRemoteConfigValue(const std::string& key, std::string defaultValue) = 0;
        virtual float GetRemoteConfigValue(const std::string& key, float defaultValue) = 0;
        virtual int32_t GetRemoteConfigValue(const std::string& key, int32_t defaultValue) = 0;
        virtual void LevelStart(const std::string& mode, int32_t number) = 0;
        virtual void LevelEnd(const std::string& mode, int32_t number, bool winner) = 0;
        virtual void EarnReource(const std::string& item, const std::string& currency, int32_t value) = 0;
        virtual void SpendReource(const std::string& item, const std::string& currency, int32_t value) = 0;
        virtual void AdShowRequest(AdType adType, const std::string& placement) = 0;
        virtual void AdShowFailed(AdType adType, const std::string& placement) = 0;
        virtual void LogEvent(const std::string& eventName) = 0;
        virtual void LogEvent(const std::string& eventName, const std::string& eventAction,
                              const std::string& eventLabel) = 0;
        virtual void LogEvent(const std::string& eventName,
                              const std::map<std::string, std::string>& eventParams) = 0;
        // The text form used in log lines.
        virtual std::string ToString() const { return "Analytics.IAnalytics"; }
    };

    // Installs the adapter (once: a null adapter, or a second call, is ignored) and registers
    // the start-up actions.
    static void Initialize(std::shared_ptr<IAnalytics> analyticsInstance);

    struct RemoteConfig {
        static std::string Get(const std::string& key, const std::string& defaultValue);
        static std::string Get(const std::string& key, const char* defaultValue);
        static int32_t Get(const std::string& key, int32_t defaultValue);
        static float Get(const std::string& key, float defaultValue);
    };

    struct Design {
        static void NewEvent(const std::string& eventName);
        static void NewEvent(const std::string& eventName, const std::string& eventAction,
                             const std::string& eventLabel);
        static void NewEvent(const std::string& eventName,
                             const std::map<std::string, std::string>& eventParams);
    };

    struct Level {
        static void Start(int32_t number);  // mode "default"
        static void Start(const std::string& mode, int32_t number);
        static void End(int32_t number, bool winner);  // mode "default"
        static void End(const std::string& mode, int32_t number, bool winner);
    };

    struct Resources {
        static void Earn(const std::string& item, const std::string& currency, int32_t value);
        static void Spend(const std::string& item, const std::string& currency, int32_t value);
    };

    struct Ad {
        static void Request(const AdPlace& adplace);
        static void Failed(const AdPlace& adplace);
        // Cross-promotion events "croosad" show/click; the label is the entry's name in lower
        // case with every space removed.
        struct Cross {
            static void Show(const std::string& name);
            static void Clicked(const std::string& name);
        };
    };

    // Fetch attempts made so far.
    static int32_t RemoteConfigTries();
    // True once remote configuration has arrived or fetching has given up.
    static bool RemoteConfigReceived();
    static bool IsInitialized();

    // Routes the profile's currency changes (Profile::resourceReporter) to Resources::Earn and
    // Resources::Spend. Done by a start-up hook; public for tests that reset the profile.
    static void InstallProfileReporter();
};

}  // namespace Infrastructure

namespace Pel {
// The game's analytics type; adds nothing.
class Analytics : public Infrastructure::Analytics {};
}  // namespace Pel
