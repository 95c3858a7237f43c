/*
 * Loads and stores the changeable records of two configurations, the infrastructure's and the
 * game's. At initialisation each passes its dynamicModel to LoadData and keeps the result; the
 * Save forms then persist the current record or replace it from JSON. Debug mode is kept apart in
 * a preference, so replacing a record does not change it.
 */
#include "services/Config.h"

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/Core.h"
#include "toolkit/LocalTime.h"

namespace Infrastructure {

PEL_REGISTER_TYPE(Config, "Infrastructure.Config");

namespace {
constexpr const char* kDebugModeKey = "FoundationConfigs.DebugMode";
}  // namespace

void Config::OnInitialize() {
    dynamicModel = LoadData(dynamicModel);
    // Only ever switches the console on; with debug mode off, its state is left alone.
    if (DebugMode() && debugConsoleSwitch) debugConsoleSwitch(true);
}

bool Config::DebugMode() { return engine::Prefs::GetInt(kDebugModeKey, 0) > 0; }

void Config::SetDebugMode(bool enabled) {
    engine::Prefs::SetInt(kDebugModeKey, enabled ? 1 : 0);
    if (debugConsoleSwitch) debugConsoleSwitch(enabled);
}

std::string Config::DebugInfo() {
    return "Ver: " + engine::Application::version() + "\nId: " + Tavrik::Core::DeviceId();
}

void Config::Save() { SaveData(Instance().dynamicModel); }

void Config::Save(std::string_view json) {
    ReplaceData(json, Instance().dynamicModel, "Infrastructure.Config");
}

}  // namespace Infrastructure

namespace Pel {

PEL_REGISTER_TYPE(Config, "Pel.Config");

std::string Model::ServerUrls::CrossAdsUrl() const {
    // The cache-busting ticks are one more part of the query: after "?" when the URL has no
    // query yet, after "&" when it has one, and before any fragment.
    const size_t hash = crossAds.find('#');
    // Without a fragment `hash` is npos, and substr then takes the whole URL.
    std::string url = crossAds.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? std::string() : crossAds.substr(hash);
    const size_t query = url.find('?');
    if (query == std::string::npos) url += '?';
    else if (query + 1 < url.size() && url.back() != '&') url += '&';
    return url + std::to_string(Tavrik::LocalTicksNow()) + fragment;
}

void Config::OnInitialize() { dynamicModel = LoadData(dynamicModel); }

void Config::Save() { SaveData(Instance().dynamicModel); }

void Config::Save(std::string_view json) { ReplaceData(json, Instance().dynamicModel, "Pel.Config"); }

}  // namespace Pel
