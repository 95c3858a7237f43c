#pragma once
// CrossAdsConfig: the list of promoted games, loaded from "Configs/CrossAdsConfig". Its dynamic
// record is `data`: initialisation replaces it by the persisted copy when one exists, and a list
// accepted from the server is stored with SaveList.

#include <string>
#include <vector>

#include "services/StaticConfig.h"

class CrossAdsConfig : public Tavrik::StaticConfig<CrossAdsConfig> {
public:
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

    void OnInitialize() override;
};
