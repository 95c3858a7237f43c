#pragma once
// CrossAdCache: downloads the cross-promotion videos, one at a time, in the background.
//
// A start-up hook (after the first scene) creates the hidden, persistent object
// "PelCrossAdCache" with this component. 10 seconds of real time after its first frame it starts
// its rotation: while some allowed entry (CrossAdsConfig::GetList) has a video that is not
// cached, it takes the entry at `index` modulo the list's length, advances `index`, and
// downloads that entry's video when it is not cached yet; then it goes on at once, or after 15
// seconds of real time when the download failed. When nothing is left to fetch it looks again
// every 15 seconds of real time. A failed download is retried when the rotation comes back to it.
//
// Cache: one file per video in the folder `CacheFolder()` (inside the persistent data folder),
// named after a digest of the whole video URL (see `FileNameOf`), so two different URLs never
// share a file and no URL can name a file outside the folder; a URL that is not http or https
// is never fetched. A file is complete when it exists: downloads go to a temporary file renamed
// into place only after a 200 response. Log lines carry the tag "[PelCrossAd] "; the URLs in
// them come from the downloaded list and are shown with control characters as "?". Main
// thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class WebRequest;
}

class CrossAdCache : public engine::Component {
public:
    static constexpr const char* logName = "[PelCrossAd] ";
    static constexpr double kFirstDelaySeconds = 10;  // real time
    static constexpr double kIdleDelaySeconds = 15;   // real time
    // Real seconds one video download may take before it counts as failed.
    static constexpr double kDownloadTimeoutSeconds = 300;

    int32_t index = 0;  // position of the next entry to consider
    PEL_FIELDS_DERIVED(engine::Component, index)

    // Start-up hook: creates the cache object (once).
    static void OnRuntimeInitialized();
    // The component, once created.
    static CrossAdCache* Instance();

    // The cached file of `url`, when it is cached.
    static std::optional<std::string> GetFileFromCache(const std::string& url);
    // The full cache path for `url`; empty when the URL gives no safe file name.
    static std::string UrlToFilename(const std::string& url);
    // The folder the videos are kept in.
    static std::string CacheFolder();
    // The cache file name of `url`: the SHA-256 digest of the whole URL (query and fragment
    // included) as 64 lower-case hexadecimal digits, followed by the extension of the path's
    // last segment in lower case when that is 1 to 8 letters and digits (".mp4"). Empty for an
    // empty URL.
    static std::string FileNameOf(std::string_view url);
    // Whether `url` is one this cache may fetch: http or https.
    static bool IsCacheable(const std::string& url);

    // Reports the cached path of `url` at once when it is cached; otherwise downloads it and
    // reports the path after a 200 response, none after anything else.
    void DownloadOrCache(const std::string& url, std::function<void(std::optional<std::string>)> completion);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Run();
    engine::Routine Fetch(std::string url, std::function<void(std::optional<std::string>)> completion);
    // The download running now and its temporary file (stopped and removed on destruction).
    std::shared_ptr<engine::WebRequest> current_;
    std::string currentTemp_;
};
