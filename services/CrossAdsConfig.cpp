/*
 * Holds the list of promoted games and decides which of them may be played. Start-up queues a text
 * download; when loading completes, a usable list replaces the stored one and the remote settings
 * are then merged into the game's configuration. GetList reads both results, filtering the list by
 * the configured names.
 */
#include "services/CrossAdsConfig.h"

#include <stdexcept>

#include "engine/core/Engine.h"
#include "services/Analytics.h"
#include "services/Config.h"
#include "toolkit/Loader.h"

PEL_REGISTER_TYPE(CrossAdsConfig, "CrossAdsConfig");

void CrossAdsConfig::OnInitialize() { data = LoadData(data); }

void CrossAdsConfig::SaveList(const CrossAdsList& list) {
    Instance().data = list;
    SaveData(list);
}

bool CrossAdsConfig::IsAllowed(const CrossAd& ad, std::string_view names) {
    // The names text is searched whole, not split: with "a1,b2" the id "a1" passes and "c3" does
    // not. An empty names text lets through only entries without an id.
    return ad.id.empty() || names.find(ad.id) != std::string_view::npos;
}

std::vector<CrossAdsConfig::CrossAd> CrossAdsConfig::GetList() {
    const auto& videos = Instance().data.videos;
    if (videos.empty()) {
        engine::Log::Warning(std::string(logName) + "No cross ad video available to play!");
        return {};
    }
    const std::string& names = Pel::Config::AdCross().names;
    std::vector<CrossAd> allowed;
    for (const CrossAd& ad : videos)
        if (IsAllowed(ad, names)) allowed.push_back(ad);
    return allowed;
}

void CrossAdsConfig::RuntimeInitialize() {
    Infrastructure::Loader::AddDownload(downloadName, Pel::Config::ServerUrls().CrossAdsUrl());
    Infrastructure::Loader::OnLoadCompleted().Add([] { OnLoadCompleted(); });
}

bool CrossAdsConfig::AcceptList(std::string_view text) {
    CrossAdsList list;
    auto result = engine::FromJsonText(text, list);
    if (!result) {
        engine::Log::Exception(std::runtime_error("the cross-promotion list does not parse: " +
                                                  engine::Log::Printable(result.error)),
                               "[PelCross] ");
        return false;
    }
    // A valid text without entries is refused with no log line, and the list already held stays in
    // use.
    if (list.videos.empty()) return false;
    SaveList(list);
    return true;
}

void CrossAdsConfig::ApplyRemoteSettings() {
    using Infrastructure::Analytics;
    engine::Log::Info(std::string(logName) + "Check cross remote config...");
    Pel::Model::AdCross& settings = Pel::Config::AdCross();
    std::string remote = Analytics::RemoteConfig::Get("adcross", "");
    if (remote.size() >= 5) {
        engine::Log::Info(std::string(logName) + "Remote config -> adcross received! " +
                          engine::Log::Printable(remote));
        Pel::Model::AdCross record;
        record.names.clear();  // an absent names is the empty text
        // Parsing fills a separate record, so a failed parse leaves the live settings as they
        // were. A record whose adcross is 0 or less is dropped too, and the single keys below are
        // not consulted in its place.
        auto result = engine::FromJsonText(remote, record);
        if (!result)
            engine::Log::Errorf("{}the remote record \"adcross\" does not parse: {}", logName,
                                engine::Log::Printable(result.error));
        else if (record.adcross > 0) settings = record;
    } else {
        // The current value is the fallback, so a key the remote side does not supply keeps its
        // setting.
        settings.minLevel = Analytics::RemoteConfig::Get("ad_cross_minlevel", settings.minLevel);
        settings.interval = Analytics::RemoteConfig::Get("ad_cross_interval", settings.interval);
        settings.names = Analytics::RemoteConfig::Get("ad_cross_names", settings.names);
    }
    Pel::Config::Save();
}

void CrossAdsConfig::OnLoadCompleted() {
    std::optional<std::string> text = Infrastructure::Loader::GetDownloadedText(downloadName, false);
    // Without a downloaded text the remote settings are skipped as well; with one, they apply even
    // when AcceptList refuses the list.
    if (!text || text->empty()) return;
    AcceptList(*text);
    ApplyRemoteSettings();
}

PEL_STARTUP_HOOK(AfterSceneLoad, CrossAdsConfig_RuntimeInitialize) { CrossAdsConfig::RuntimeInitialize(); }
