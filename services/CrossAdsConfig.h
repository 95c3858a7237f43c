#pragma once
// CrossAdsConfig: the list of promoted games, loaded from "Configs/CrossAdsConfig". Its dynamic
// record is `data`: initialisation replaces it by the persisted copy when one exists, and a list
// accepted from the server is stored with SaveList.
//
// At start-up (after the first scene) RuntimeInitialize registers the list's text download
// "PelCroosAd" with the loader and a handler of the loader's completion. That handler takes a
// list that parses and holds at least one entry, then applies the remote cross-promotion
// settings ("adcross", else "ad_cross_minlevel", "ad_cross_interval", "ad_cross_names") to
// Pel::Config's `adCross` record and persists it. Log lines carry the tag "[PelCross] ".
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/StaticConfig.h"

class CrossAdsConfig : public Tavrik::StaticConfig<CrossAdsConfig> {
public:
    static constexpr const char* logName = "[PelCross] ";
    // The loader's name of the list download.
    static constexpr const char* downloadName = "PelCroosAd";

    struct CrossAd {
        std::string title;  // carried; not shown
        std::string id;     // matched against the remote settings' names
        std::string name;   // display name, also sent to analytics
        std::string videoUrl;
        std::string storeUrl;    // opened when the video is tapped
        std::string trackerUrl;  // called before the store opens; may hold "{adid}" and "{pub}"
        PEL_FIELDS(title, id, name, videoUrl, storeUrl, trackerUrl)
    };
    struct CrossAdsList {
        std::vector<CrossAd> videos;
        PEL_FIELDS(videos)
    };

    CrossAdsList data;
    PEL_FIELDS_DERIVED(StaticConfigBase, data)

    // Makes `list` the asset's record and persists it.
    static void SaveList(const CrossAdsList& list);

    // The entries the current settings allow, in list order: those whose `id` occurs in
    // Pel::Config's `adCross.names` (ordinal substring), and those with an empty id. An empty
    // list is logged as a warning.
    static std::vector<CrossAd> GetList();
    // Whether `ad` may show under the settings' `names`.
    static bool IsAllowed(const CrossAd& ad, std::string_view names);

    // Start-up hook: registers the list download and the completion handler.
    static void RuntimeInitialize();
    // The completion handler: takes the downloaded list and the remote settings.
    static void OnLoadCompleted();
    // Takes `text` as the server's list when it parses and holds at least one entry (then
    // persisted); returns whether it did. A text that does not parse is logged.
    static bool AcceptList(std::string_view text);
    // Applies the remote cross-promotion settings to Pel::Config and persists its record.
    static void ApplyRemoteSettings();

    void OnInitialize() override;
};
