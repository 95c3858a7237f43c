/*
 * Runs the cross-promotion video loop and the tap that leads to the store. Start connects the
 * player's events and, at a suitable level, calls PlayVideo, which either starts a cached video or
 * schedules another call of itself. A started video comes back through the player's events:
 * prepared shows the target, the end moves on to the next entry, an error does so after a wait.
 * `retry_` holds the pending wait, which PlayVideo stops before doing anything else. A tap runs
 * Click as a routine with its own copy of the entry.
 */
#include "services/UiPelVideo.h"

#include <climits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"
#include "engine/web/WebRequest.h"
#include "services/Ad.h"
#include "services/Analytics.h"
#include "services/PelCrossAdCache.h"
#include "services/Profile.h"
#include "toolkit/Core.h"
#include "toolkit/UtilsMonoEx.h"

PEL_REGISTER_TYPE(UiCrossAds, "UiCrossAds");

namespace {

constexpr const char* kLog = "[PelCrossAd] ";

// Holds the replaceable request in a function-local static, created on first use. The default
// posts its answer rather than calling back at once, so callers see the same late reply as with a
// real request.
UiCrossAds::AdvertisingIdRequest& AdvertisingId() {
    static UiCrossAds::AdvertisingIdRequest request = [](std::function<void(std::string)> done) {
        engine::MainThread::Post([done = std::move(done)] { done(std::string()); });
    };
    return request;
}

// The search resumes after the inserted text, so a replacement that contains `what` is not
// expanded again. `what` must not be empty, since an empty string matches at every position.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

void UiCrossAds::SetAdvertisingIdRequest(AdvertisingIdRequest request) {
    // An empty function brings the default back, so the stored request can be called without a
    // check.
    AdvertisingId() = request ? std::move(request) : [](std::function<void(std::string)> done) {
        engine::MainThread::Post([done = std::move(done)] { done(std::string()); });
    };
}

// The minimum itself is excluded: with minLevel 5 and interval 5, level 5 is refused and level 10
// is the first to play. The zero test has to stay ahead of the modulo, which would otherwise
// divide by zero.
bool UiCrossAds::ShowsAtLevel(int level, const Pel::Model::AdCross& settings) {
    if (settings.minLevel >= level) return false;
    if (settings.interval == 0) return false;
    return level % settings.interval == 0;
}

std::string UiCrossAds::BuildTrackerUrl(std::string_view trackerUrl, std::string_view adid,
                                        std::string_view pub) {
    std::string url(trackerUrl);
    // Escaping turns braces into percent codes, so an identifier containing "{pub}" is not picked
    // up by the second replacement.
    ReplaceAll(url, "{adid}", Tavrik::MonoEx::EscapeURL(adid));
    ReplaceAll(url, "{pub}", Tavrik::MonoEx::EscapeURL(pub));
    return url;
}

void UiCrossAds::Awake() {
    // The callback captures no view and writes a static, so it may arrive after this view is gone.
    // Until it does, trackers are built with an empty identifier.
    AdvertisingId()([](std::string id) { adId = std::move(id); });
}

void UiCrossAds::Start() {
    SetTargetVisible(false);
    if (engine::VideoPlayer* player = videoPlayer.Get()) {
        player->isLooping = false;
        player->playOnAwake = false;
        // The handlers hold a Ref and look the view up on each event instead of keeping a bare
        // `this`.
        engine::Ref<UiCrossAds> self = this;
        onEnd_ = player->loopPointReached.Connect([self](engine::VideoPlayer*) {
            if (UiCrossAds* view = self.Get()) view->PlayVideo();
        });
        onPrepared_ = player->prepareCompleted.Connect([self](engine::VideoPlayer*) {
            if (UiCrossAds* view = self.Get()) view->OnPrepared();
        });
        // A cached file that does not play is skipped like a missing one, so the view goes on.
        onError_ = player->errorReceived.Connect([self](engine::VideoPlayer*, const std::string&) {
            if (UiCrossAds* view = self.Get())
                view->retry_ = view->DelayCall(kRetrySeconds, [view] {
                    view->retry_ = {};  // this wait is over: PlayVideo must not stop it
                    view->PlayVideo();
                });
        });
    } else {
        engine::Log::Error(std::string(kLog) + "The cross-promotion view has no video player");
        return;
    }
    if (!targetMaterial) {
        targetMaterial = std::make_shared<engine::Material>(engine::Shader::Find("UI/Default"));
        targetMaterial->name = "UiCrossAds";
        if (engine::Graphic* graphic = targetGraphic.Get()) {
            // Works on a copy, so putting the video texture on it does not change other graphics
            // that share the original material. A material set in code beforehand skips this whole
            // block, and the graphic keeps the one it has.
            if (graphic->material) *targetMaterial = *graphic->material;
            graphic->material = targetMaterial;
            graphic->SetMaterialDirty();
        }
    }
    // The level is tested once, here; a level change while the view is open neither starts nor
    // stops the loop.
    if (!ShowsAtLevel(Infrastructure::Profile::Level(), Pel::Config::AdCross())) return;
    PlayVideo();
    Infrastructure::Ad::Hide();
}

void UiCrossAds::OnDestroy() {
    onEnd_.Disconnect();
    onPrepared_.Disconnect();
    onError_.Disconnect();
}

void UiCrossAds::SetTargetVisible(bool visible) {
    if (engine::Object* target = targetObject.Get()) target->SetActive(visible);
}

void UiCrossAds::PlayVideo() {
    // Leaves at most this call's own wait pending; otherwise an older one could fire later and cut
    // off the video started now.
    if (retry_) StopRoutine(retry_);
    retry_ = {};
    SetTargetVisible(false);
    std::vector<CrossAdsConfig::CrossAd> list = CrossAdsConfig::GetList();
    float delay = kRetrySeconds;
    engine::VideoPlayer* player = videoPlayer.Get();
    if (!list.empty() && player) {
        int i = engine::Prefs::GetInt(indexKey, 0);
        // The index moves on before the cache is checked, so an uncached entry is passed over next
        // time instead of being tried forever. It restarts at 0 at INT_MAX to avoid signed
        // overflow.
        engine::Prefs::SetInt(indexKey, i == INT_MAX ? 0 : i + 1);
        const int n = static_cast<int>(list.size());
        // Keeps the position in range even for a negative stored index: with i = -1 and n = 3, -1
        // % 3 is -1, plus 3 is 2, so entry 2 is taken.
        currentCross = list[((i % n) + n) % n];
        if (std::optional<std::string> path = CrossAdCache::GetFileFromCache(currentCross.videoUrl)) {
            if (engine::Text* text = targetText.Get()) text->text = currentCross.name;
            player->Stop();  // a new preparation even for the same file, so its prepared step runs
            player->url = *path;
            player->Play();
            engine::Log::Info(std::string(kLog) + "Loading cross video from " +
                              engine::Log::Printable(currentCross.videoUrl) + " via " +
                              engine::Log::Printable(player->url));
            if (engine::Button* button = targetButton.Get()) {
                // Without this, handlers of earlier entries would pile up and one tap would open
                // several stores.
                button->onClick.Clear();
                engine::Ref<UiCrossAds> self = this;
                // Copied because currentCross changes with the rotation, while a tap must stay
                // with the entry its handler was made for.
                CrossAdsConfig::CrossAd entry = currentCross;
                button->onClick.Add([self, entry] {
                    Infrastructure::Analytics::Ad::Cross::Clicked(entry.name);
                    if (UiCrossAds* view = self.Get()) view->StartRoutine(view->Click(entry));
                });
            }
            return;
        }
        delay = kNotCachedSeconds;
    }
    retry_ = DelayCall(delay, [this] {
        retry_ = {};  // this wait is over: PlayVideo must not stop it
        PlayVideo();
    });
}

void UiCrossAds::OnPrepared() {
    engine::Log::Info(std::string(kLog) + "Cross Video Prepare Completed " +
                      engine::Log::Printable(currentCross.name));
    // The target stays hidden from PlayVideo until this point, so the previous video's picture is
    // not shown under the new entry's name.
    SetTargetVisible(true);
    if (engine::VideoPlayer* player = videoPlayer.Get(); player && targetMaterial)
        targetMaterial->mainTexture = player->texture();
    if (engine::Graphic* graphic = targetGraphic.Get()) graphic->SetMaterialDirty();
    Infrastructure::Analytics::Ad::Cross::Show(currentCross.name);
}

// The entry is taken by value because the routine outlives the tap handler's call; a reference
// could dangle after the first wait.
engine::Routine UiCrossAds::Click(CrossAdsConfig::CrossAd entry) {
    co_await engine::WaitRealSeconds(kClickDelaySeconds);
    std::string tracker = BuildTrackerUrl(entry.trackerUrl, adId, Tavrik::Core::GameName());
    std::shared_ptr<engine::WebRequest> request;
    if (engine::WebRequest::IsWebUrl(tracker)) {
        request = engine::WebRequest::Get(tracker);
        // The answer is not awaited: the store opens about 1.1 seconds after the tap (0.1 + 1.0)
        // whether or not the tracker has replied. The local `request` keeps the object alive
        // meanwhile.
        request->Send();
    } else if (!tracker.empty()) {
        engine::Log::Warning(std::string(kLog) + "Not calling a tracker url that is not http or https: " +
                             engine::Log::Printable(tracker));
    }
    co_await engine::WaitRealSeconds(kTrackerWaitSeconds);
    // "False" covers both a request still running and no request at all.
    engine::Log::Info(std::string(kLog) +
                      "Call tracker url finished: " + (request && request->isDone() ? "True" : "False"));
    if (engine::WebRequest::IsWebUrl(entry.storeUrl)) engine::Application::OpenURL(entry.storeUrl);
    else
        engine::Log::Warning(std::string(kLog) + "Not opening a store url that is not http or https: " +
                             engine::Log::Printable(entry.storeUrl));
}
