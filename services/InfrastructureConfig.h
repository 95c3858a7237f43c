#pragma once
// Infrastructure::Config: the infrastructure's settings, loaded from
// "Configs/InfrastructureConfig": the update prompt mode, the ad places and the local
// notifications (the dynamic record, which a persisted copy and remote configuration replace),
// and the debug-mode switch (the plain preference "FoundationConfigs.DebugMode").

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/AdPlaces.h"
#include "toolkit/StaticConfig.h"

namespace Infrastructure {

// Marker whose name is the infrastructure asset's file name.
class InfrastructureConfig {};

namespace Model {

struct Update {
    enum class Mode : int32_t { Null = 0, Soft = 1, Force = 2 };  // no prompt / offered / required
    Mode mode = Mode::Null;
    PEL_FIELDS(mode)
};

struct Notifications {
    struct Item {
        enum class Mode : int32_t { QuitDelay = 0, DailyDelay = 1 };  // scheduled alike
        Mode mode = Mode::QuitDelay;
        int32_t delaySeconds = 86400;    // from the moment of scheduling
        std::vector<std::string> texts;  // alternatives, each "title|message"
        PEL_FIELDS(mode, delaySeconds, texts)
    };
    // Version of a remotely supplied record; a remote record is accepted only when it is > 0.
    int32_t notifications = 0;
    std::vector<Item> items;
    PEL_FIELDS(notifications, items)
};

struct DynamicModel {
    Update update;
    AdPlaces adPlaces;
    Notifications notifications;
    PEL_FIELDS(update, adPlaces, notifications)
};

}  // namespace Model

class Config : public Tavrik::StaticConfig<Config, InfrastructureConfig> {
public:
    Model::DynamicModel dynamicModel;
    PEL_FIELDS_DERIVED(StaticConfigBase, dynamicModel)

    static Model::Update& Update() { return Instance().dynamicModel.update; }
    static Model::AdPlaces& AdPlaces() { return Instance().dynamicModel.adPlaces; }
    static Model::Notifications& Notifications() { return Instance().dynamicModel.notifications; }
    static Model::DynamicModel& DynamicData() { return Instance().dynamicModel; }

    // The plain preference "FoundationConfigs.DebugMode" > 0. Setting it stores 1 or 0 and
    // switches the debug console through `debugConsoleSwitch`.
    static bool DebugMode();
    static void SetDebugMode(bool enabled);
    // Turns the debug console on or off; installed by the console. Called at initialisation
    // (with true) when debug mode is on, and whenever debug mode is set.
    static inline std::function<void(bool)> debugConsoleSwitch;
    // The console's information text: "Ver: " + version + "\nId: " + the device id it shows.
    static std::string DebugInfo();

    // Persists the current dynamic record.
    static void Save();
    // Replaces the dynamic record by the one in `json` and persists it; text shorter than 2
    // characters does nothing, text that does not parse is logged and changes nothing.
    static void Save(std::string_view json);

    void OnInitialize() override;
};

}  // namespace Infrastructure
