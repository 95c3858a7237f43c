/*
 * Downloads the videos of the configured cross ads into a local folder and looks them up by
 * address. The start-up hook creates a persistent object whose Run routine works through the list,
 * awaiting one Fetch at a time; DownloadOrCache answers from the folder or starts a Fetch of its
 * own. No index is kept: a regular file under the name derived from the address counts as cached.
 * Fetch records its request in current_, which OnDestroy aborts if it is still running.
 */
#include "services/PelCrossAdCache.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/web/WebRequest.h"
#include "services/CrossAdsConfig.h"

PEL_REGISTER_TYPE(CrossAdCache, "CrossAdCache");

namespace {

// Applies before ".download" is appended, so a temporary name has at most 209 characters.
constexpr size_t kMaxFileNameLength = 200;

engine::Ref<CrossAdCache>& InstanceRef() {
    static engine::Ref<CrossAdCache> instance;
    return instance;
}

bool IsRegularFile(const std::string& path) {
    return engine::Files::Exists(path) && !engine::Files::IsDirectory(path);
}

}  // namespace

void CrossAdCache::OnRuntimeInitialized() {
    if (InstanceRef()) return;
    engine::Object* o = engine::Object::Create("PelCrossAdCache");
    o->SetHideFlags(engine::HideFlags::HideAndDontSave);
    engine::DontDestroyOnLoad(o);
    o->AddComponent<CrossAdCache>();
}

CrossAdCache* CrossAdCache::Instance() {
    return InstanceRef().Get();
}

std::string CrossAdCache::CacheFolder() {
    return engine::Files::Combine(engine::Application::persistentDataPath(), "CrossAds");
}

// Turns "v/clip 1.mp4?x=2" into "clip_1.mp4_x_2". Addresses that share their last segment
// therefore share one file, and one ending in "/" has no name and is not cacheable.
std::string CrossAdCache::FileNameOf(std::string_view url) {
    size_t slash = url.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (segment.empty() || segment.size() > kMaxFileNameLength) return {};
    std::string name(segment);
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                    u == '-' || u == '_';
        if (!safe) c = '_';
    }
    if (name[0] == '.') name[0] = '_';  // no hidden files, no "." or ".."
    return name;
}

std::string CrossAdCache::UrlToFilename(const std::string& url) {
    std::string name = FileNameOf(url);
    return name.empty() ? std::string() : engine::Files::Combine(CacheFolder(), name);
}

bool CrossAdCache::IsCacheable(const std::string& url) {
    return engine::WebRequest::IsWebUrl(url) && !FileNameOf(url).empty();
}

std::optional<std::string> CrossAdCache::GetFileFromCache(const std::string& url) {
    std::string path = UrlToFilename(url);
    if (path.empty() || !IsRegularFile(path)) return std::nullopt;
    return path;
}

void CrossAdCache::DownloadOrCache(const std::string& url,
                                   std::function<void(std::optional<std::string>)> completion) {
    // On a hit the completion runs before this call returns; on a miss it goes to Fetch, which
    // calls it on each of its exits, with no path after a failure.
    if (auto cached = GetFileFromCache(url)) {
        if (completion) completion(cached);
        return;
    }
    StartRoutine(Fetch(url, std::move(completion)));
}

void CrossAdCache::Awake() {
    if (!InstanceRef()) InstanceRef() = this;
}

void CrossAdCache::Start() {
    StartRoutine(Run());
}

void CrossAdCache::OnDestroy() {
    if (InstanceRef().Get() == this) InstanceRef().Clear();
    if (current_ && !current_->isDone()) {
        // Stops the request before deleting the file it writes to; a failed delete is ignored.
        current_->Abort();
        std::string ignored;
        engine::Files::DeleteFile(currentTemp_, &ignored);
    }
    current_.reset();
}

engine::Routine CrossAdCache::Run() {
    co_await engine::WaitRealSeconds(kFirstDelaySeconds);
    for (;;) {
        std::vector<CrossAdsConfig::CrossAd> list = CrossAdsConfig::GetList();
        bool pending = std::any_of(list.begin(), list.end(), [](const CrossAdsConfig::CrossAd& ad) {
            return IsCacheable(ad.videoUrl) && !GetFileFromCache(ad.videoUrl);
        });
        // An empty list is never pending, so it ends here and the modulo below cannot divide by
        // zero.
        if (!pending) {
            co_await engine::WaitRealSeconds(kIdleDelaySeconds);
            continue;
        }
        // Some entry still needs its video, so the rotation reaches a download within one pass.
        const std::string url = list[static_cast<uint32_t>(index) % list.size()].videoUrl;
        // Advances before the checks, so a cached, unusable or failing entry does not hold up the
        // next one. With 3 entries, index 7 picks entry 1.
        index = index == INT32_MAX ? 0 : index + 1;
        if (!IsCacheable(url) || GetFileFromCache(url)) continue;
        auto stored = std::make_shared<bool>(false);
        std::function<void(std::optional<std::string>)> done = [stored](std::optional<std::string> path) {
            *stored = path.has_value();
        };
        engine::Routine fetch = Fetch(url, std::move(done));
        co_await std::move(fetch);
        // A failed download waits before the rotation goes on, so a server that keeps failing
        // is not asked again at once, frame after frame.
        if (!*stored) co_await engine::WaitRealSeconds(kIdleDelaySeconds);
    }
}

engine::Routine CrossAdCache::Fetch(std::string url,
                                    std::function<void(std::optional<std::string>)> completion) {
    std::string path = UrlToFilename(url);
    // DownloadOrCache passes addresses on unchecked, so the test is made here, before the possibly
    // empty path is used.
    if (!IsCacheable(url)) {
        engine::Log::Warning(std::string(logName) + "Not a video address that can be cached: " + url);
        if (completion) completion(std::nullopt);
        co_return;
    }
    std::string error;
    if (!engine::Files::CreateDirectories(CacheFolder(), &error)) {
        engine::Log::Error(std::string(logName) + "Cannot create the video cache folder: " + error);
        if (completion) completion(std::nullopt);
        co_return;
    }
    engine::Log::Info(std::string(logName) + "Downloading from " + url);
    // Lookups test the final path, so a partial file is not taken for a cached video; staying in
    // the same folder lets a plain rename finish the job.
    const std::string temp = path + ".download";
    auto request = engine::WebRequest::Get(url);
    request->SetRequestHeader("Accept", "*/*");
    request->SetDownloadFile(temp);
    request->SetTimeoutSeconds(kDownloadTimeoutSeconds);
    request->Send();
    current_ = request;
    currentTemp_ = temp;
    // Only trivially destructible captures inside a co_await expression: g++ 12 may destroy the
    // temporaries of that expression twice.
    engine::WebRequest* running = request.get();
    co_await engine::WaitUntil([running] { return running->isDone(); });
    // The local request still owns the object for the reads below, while OnDestroy no longer sees
    // this download.
    current_.reset();

    engine::Log::Info(std::string(logName) + "Downloaded code:" + std::to_string(request->responseCode()) +
                      " from " + url);
    std::optional<std::string> result;
    // A request that succeeds with a code other than 200 yields no path and no further message
    // beyond the code logged above.
    if (request->result() == engine::WebResult::Success && request->responseCode() == 200) {
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
        if (ec)
            engine::Log::Error(std::string(logName) + "Cannot store the video " + path + ": " + ec.message());
        else
            result = path;
    } else if (request->result() != engine::WebResult::Success) {
        engine::Log::Warning(std::string(logName) + "Download failed: " + request->error() + " (" + url +
                             ")");
    }
    // After a successful rename the temporary file is gone; in the other cases it is removed
    // before the caller is told.
    if (!result) engine::Files::DeleteFile(temp, &error);
    if (completion) completion(result);
}

PEL_STARTUP_HOOK(AfterSceneLoad, CrossAdCache_OnRuntimeInitialized) {
    CrossAdCache::OnRuntimeInitialized();
}
