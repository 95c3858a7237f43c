/*
 * Fills a folder with promotion videos and answers lookups from it. Every lookup derives the file
 * name from the URL alone, so no index is stored and the presence of the file is the whole record.
 * The background loop in Run and callers of DownloadOrCache share the same Fetch routine, which
 * writes to a temporary file and renames it at the end. The component registers itself in Awake
 * and starts the loop in Start; OnDestroy stops the tracked download.
 */
#include "services/PelCrossAdCache.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/web/WebRequest.h"
#include "services/CrossAdsConfig.h"

PEL_REGISTER_TYPE(CrossAdCache, "CrossAdCache");

namespace {

constexpr size_t kMaxExtensionLength = 8;

engine::Ref<CrossAdCache>& InstanceRef() {
    static engine::Ref<CrossAdCache> instance;
    return instance;
}

// A directory that happens to bear the cache name does not count as a cached video.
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

CrossAdCache* CrossAdCache::Instance() { return InstanceRef().Get(); }

std::string CrossAdCache::CacheFolder() {
    return engine::Files::Combine(engine::Application::persistentDataPath(), "CrossAds");
}

std::string CrossAdCache::FileNameOf(std::string_view url) {
    if (url.empty()) return {};
    // The digest of the whole URL (query included): two URLs never share a file.
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failed digest gives an empty name, which the callers treat as "cannot be cached".
    if (!EVP_Digest(url.data(), url.size(), digest, &size, EVP_sha256(), nullptr) || size != 32) return {};
    std::string name;
    name.reserve(64 + 1 + kMaxExtensionLength);
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, then low half: the byte 0xAF becomes "af", so 32 bytes give 64
        // characters.
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 15];
    }
    // The extension of the path's last segment (without query and fragment), when it is a
    // short run of letters and digits, so the video player can tell the format.
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    // For a path ending in "videos/Clip.MP4?x=1" the query is already cut off, the segment is
    // "Clip.MP4" and the name ends in ".mp4". Looking only at the last segment keeps a dot in a
    // folder name from being taken for an extension.
    const size_t slash = path.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = segment.rfind('.');
    // A segment such as ".mp4" has nothing before its dot and counts as having no extension. The
    // digest alone is still a valid name.
    if (dot == std::string_view::npos || dot == 0) return name;
    std::string_view ext = segment.substr(dot + 1);
    if (ext.empty() || ext.size() > kMaxExtensionLength) return name;
    for (char c : ext)
        if (!std::isalnum(static_cast<unsigned char>(c))) return name;
    name += '.';
    for (char c : ext)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
    // On a hit the completion runs before this call returns; on a miss it runs from the routine.
    // Callers must cope with both, and may pass an empty function.
    if (auto cached = GetFileFromCache(url)) {
        if (completion) completion(cached);
        return;
    }
    StartRoutine(Fetch(url, std::move(completion)));
}

void CrossAdCache::Awake() {
    if (!InstanceRef()) InstanceRef() = this;
}

void CrossAdCache::Start() { StartRoutine(Run()); }

void CrossAdCache::OnDestroy() {
    if (InstanceRef().Get() == this) InstanceRef().Clear();
    // An unfinished request would leave a partial file behind, so it is aborted and its temporary
    // file removed. A finished one has nothing left to stop.
    if (current_ && !current_->isDone()) {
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
        // The list is read anew on each turn, so changes to it are picked up. An empty list has
        // nothing pending, which also keeps the modulo below from dividing by zero.
        bool pending = std::any_of(list.begin(), list.end(), [](const CrossAdsConfig::CrossAd& ad) {
            return IsCacheable(ad.videoUrl) && !GetFileFromCache(ad.videoUrl);
        });
        if (!pending) {
            co_await engine::WaitRealSeconds(kIdleDelaySeconds);
            continue;
        }
        // Some entry still needs its video, so the rotation reaches a download within one pass.
        const std::string url = list[static_cast<uint32_t>(index) % list.size()].videoUrl;
        // Wrapping by hand avoids signed overflow at INT32_MAX. The modulo is taken on use: with
        // three entries, index 4 picks entry 1. Advancing before the download means a failing
        // entry does not hold up the others.
        index = index == INT32_MAX ? 0 : index + 1;
        if (!IsCacheable(url) || GetFileFromCache(url)) continue;
        // Fetch reports only through its completion, so the outcome comes back in this flag. The
        // callback shares its ownership.
        auto stored = std::make_shared<bool>(false);
        std::function<void(std::optional<std::string>)> done =
            [stored](const std::optional<std::string>& path) { *stored = path.has_value(); };
        engine::Routine fetch = Fetch(url, std::move(done));
        co_await std::move(fetch);
        // A failed download waits before the rotation goes on, so a server that keeps failing
        // is not asked again at once, frame after frame.
        if (!*stored) co_await engine::WaitRealSeconds(kIdleDelaySeconds);
    }
}

// The URL and completion are taken by value because the routine suspends; references to a caller's
// variables could dangle by the time it resumes.
engine::Routine CrossAdCache::Fetch(std::string url,
                                    std::function<void(std::optional<std::string>)> completion) {
    std::string path = UrlToFilename(url);
    if (!IsCacheable(url)) {
        engine::Log::Warning(std::string(logName) +
                             "Not a video address that can be cached: " + engine::Log::Printable(url));
        if (completion) completion(std::nullopt);
        co_return;
    }
    std::string error;
    if (!engine::Files::CreateDirectories(CacheFolder(), &error)) {
        engine::Log::Error(std::string(logName) + "Cannot create the video cache folder: " + error);
        if (completion) completion(std::nullopt);
        co_return;
    }
    engine::Log::Info(std::string(logName) + "Downloading from " + engine::Log::Printable(url));
    // The temporary file sits beside the final one, so the rename stays within one folder, and
    // lookups never find a half-written video under its final name.
    const std::string temp = path + ".download";
    auto request = engine::WebRequest::Get(url);
    request->SetRequestHeader("Accept", "*/*");
    request->SetDownloadFile(temp);
    request->SetTimeoutSeconds(kDownloadTimeoutSeconds);
    request->Send();
    // Recorded so that OnDestroy can abort the request and delete its file while this routine is
    // suspended.
    current_ = request;
    currentTemp_ = temp;
    // Only trivially destructible captures inside a co_await expression: g++ 12 may destroy the
    // temporaries of that expression twice.
    engine::WebRequest* running = request.get();
    co_await engine::WaitUntil([running] { return running->isDone(); });
    current_.reset();

    engine::Log::Info(std::string(logName) + "Downloaded code:" + std::to_string(request->responseCode()) +
                      " from " + engine::Log::Printable(url));
    std::optional<std::string> result;
    // A completed transfer is not enough: a 404 page also arrives as a finished response, and
    // storing it would make it pass for the video from then on.
    if (request->result() == engine::WebResult::Success && request->responseCode() == 200) {
        std::error_code ec;
        // The error-code overload reports failure without throwing, so the cleanup and the
        // completion below still run.
        std::filesystem::rename(temp, path, ec);
        if (ec)
            engine::Log::Error(std::string(logName) + "Cannot store the video " + path + ": " + ec.message());
        else result = path;
    } else if (request->result() != engine::WebResult::Success) {
        engine::Log::Warning(std::string(logName) +
                             "Download failed: " + engine::Log::Printable(request->error()) + " (" +
                             engine::Log::Printable(url) + ")");
    }
    // Covers a failed transfer, a status other than 200 and a failed rename alike.
    if (!result) engine::Files::DeleteFile(temp, &error);
    if (completion) completion(result);
}

PEL_STARTUP_HOOK(AfterSceneLoad, CrossAdCache_OnRuntimeInitialized) { CrossAdCache::OnRuntimeInitialized(); }
