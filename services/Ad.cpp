/*
 * Shows interstitial, rewarded and banner ads through one installed provider and reports the
 * outcome to the caller. A request passes a level check, then the place's on/off pattern, and only
 * then reaches analytics and the provider, with game time stopped for the two full-screen kinds.
 * The provider is process-wide state set once by Initialize, which also arranges for the level
 * limits to be refreshed from remote configuration when loading completes. Calls into the provider
 * and caller callbacks run under a guard, so an exception there does not reach the game.
 */
#include "services/Ad.h"
#include "services/testing/Reset.h"

#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "services/Analytics.h"
#include "services/InfrastructureConfig.h"
#include "services/Profile.h"
#include "toolkit/Loader.h"

namespace Infrastructure {

namespace {

constexpr const char* kLogName = "[Ad] ";

std::shared_ptr<Ad::IProvider>& Provider() {
    // Allocated once and never deleted, so the pointer stays usable even while other statics are
    // being destroyed at exit.
    static auto* p = new std::shared_ptr<Ad::IProvider>();
    return *p;
}

// The guard's context for a failure of `what` ("[Ad] provider: ...").
auto Failing(const char* what) {
    // Keeps only the pointer, so `what` must outlive the lambda; callers here pass string
    // literals. The message is built only when the lambda is called.
    return [what] { return std::string(kLogName) + what; };
}

// Answers the caller; a callback that throws is logged so it cannot break the provider.
void Answer(const Ad::Callback& callback, bool success) {
    if (!callback) return;
    engine::Guard(Failing("callback"), [&] { callback(success); });
}

bool CheckType(const Ad::Place& place, Ad::Type type, const char* entry) {
    if (place.type == type) return true;
    engine::Log::Errorf("Type mismatch on Ad.{}({})!", entry, engine::Log::Printable(Ad::ToString(place)));
    return false;
}

// The shared part of every entry point.
void ShowPlace(Ad::Place& place, Ad::Callback callback) {
    // A place refused here keeps its Index, so its pattern does not move on while the level is too
    // low.
    if (!Ad::VerifyAdPlace(place)) {
        Answer(callback, false);
        return;
    }
    // Read before the increment, so this request uses the current slot. Index moves on even when
    // the slot is off; otherwise a place would stay stuck on its first zero.
    const bool isActive = place.IsActive();
    ++place.Index;
    if (!isActive) {
        Answer(callback, false);
        return;
    }

    const float timeScale = engine::Time::timeScale();
    Analytics::Ad::Request(place);

    // Whichever of closed and failed comes first ends the flow; anything later is ignored.
    struct Flow {
        Ad::Place place;  // a copy: the record may be replaced while the ad is open
        Ad::Callback callback;
        float timeScale;
        bool ended = false;
    };
    // Shared by both handlers, which the provider may keep and call after this function has
    // returned.
    auto flow = std::make_shared<Flow>(Flow{place, std::move(callback), timeScale});
    auto closed = [flow](bool success) {
        if (std::exchange(flow->ended, true)) return;
        // Time is restored before the callback runs: a callback that opens another ad would
        // otherwise record a scale of 0 and restore that at its end.
        engine::Time::SetTimeScale(flow->timeScale);
        Answer(flow->callback, success);
    };
    auto failed = [flow] {
        if (std::exchange(flow->ended, true)) return;
        Analytics::Ad::Failed(flow->place);
        engine::Time::SetTimeScale(flow->timeScale);
        Answer(flow->callback, false);
    };

    auto provider = Provider();  // kept alive for the call
    if (!provider) {
        failed();
        return;
    }
    const bool shown = engine::Guard(Failing("provider"), [&] {
        switch (place.type) {
            case Ad::Type::Interstitial:
                // Stopped before the call because the provider may answer from inside it; stopping
                // afterwards would undo the restored scale.
                engine::Time::SetTimeScale(0);
                provider->ShowInterstitial(closed, failed);
                break;
            case Ad::Type::Rewarded:
                engine::Time::SetTimeScale(0);
                provider->ShowRewarded(closed, failed);
                break;
            case Ad::Type::Banner:
                provider->ShowBanner(failed);
                break;
            default:
                failed();
                break;
        }
    });
    // If the provider had already answered before throwing, `ended` is set and this does nothing.
    if (!shown) failed();
}

}  // namespace

bool AdPlace::IsActive() const {
    if (!Ad::VerifyAdPlace(*this) || active.empty()) return false;
    const auto size = static_cast<int64_t>(active.size());
    // Index runs round the pattern: with active {1, 0, 0}, Index 0 and 3 show an ad, 1 and 2 do
    // not. A negative remainder is shifted into range, so Index -1 gives -1 + 3 = slot 2.
    int64_t at = static_cast<int64_t>(Index) % size;
    if (at < 0) at += size;
    return active[static_cast<size_t>(at)] > 0;
}

void Ad::Initialize(std::shared_ptr<IProvider> adProvider) {
    // The first provider wins; a null one or a later one is ignored.
    if (!adProvider || Provider()) return;
    Provider() = std::move(adProvider);
    std::string text;
    engine::Guard(Failing("ToString"), [&] { text = Provider()->ToString(); });
    engine::Log::Info(std::string(kLogName) + "Initialized with Ad provider: " + text);
    Loader::OnLoadCompleted().Add([] { CheckRemoteConfig(); });
}

void Ad::ShowInterstitial(Place& place, Callback callback) {
    if (CheckType(place, Type::Interstitial, "ShowInterstitial")) ShowPlace(place, std::move(callback));
}
void Ad::ShowRewarded(Place& place, Callback callback) {
    if (CheckType(place, Type::Rewarded, "ShowRewarded")) ShowPlace(place, std::move(callback));
}
void Ad::ShowBanner(Place& place) {
    if (CheckType(place, Type::Banner, "ShowBanner")) ShowPlace(place, nullptr);
}
// Needs no type check, since ShowPlace picks the provider call from the place's own type.
void Ad::Show(Place& place, Callback callback) { ShowPlace(place, std::move(callback)); }

void Ad::Hide() {
    auto provider = Provider();
    if (!provider) return;
    engine::Guard(Failing("HideBanner"), [&] { provider->HideBanner(); });
}

bool Ad::VerifyAdPlace(const Place& place) {
    // When set, this hook replaces the level check entirely.
    if (OnValidateAdPlace) return OnValidateAdPlace(place);
    const Model::AdPlaces& places = Config::AdPlaces();
    int32_t minLevel = 0;
    switch (place.type) {
        case Type::Interstitial:
            minLevel = places.interstitialMinLevel;
            break;
        case Type::Rewarded:
            minLevel = places.rewardedMinLevel;
            break;
        case Type::Banner:
            minLevel = places.bannerMinLevel;
            break;
        default:
            return false;
    }
    // Strictly below: a minimum of 3 lets ads through from level 4.
    return minLevel < Profile::Level();
}

void Ad::CheckRemoteConfig() {
    engine::Log::Info(std::string(kLogName) + "Check advertisement remote config");
    Model::AdPlaces& current = Config::AdPlaces();
    const std::string text = Analytics::RemoteConfig::Get("adplaces", std::string());
    if (text.size() >= 5) {
        engine::Log::Info(std::string(kLogName) + "Remote config -> adplaces received! " +
                          engine::Log::Printable(text));
        // Parsed into a separate record so that a failed parse cannot leave the live one half
        // overwritten.
        Model::AdPlaces parsed;
        auto result = engine::FromJsonText(text, parsed);
        if (!result) {
            engine::Log::Errorf("{}the remote \"adplaces\" record does not parse; keeping the stored one: {}",
                                kLogName, engine::Log::Printable(result.error));
            return;
        }
        if (parsed.adplaces > 0) current = std::move(parsed);
    } else {
        // Without a full record the limits are read one by one, each current value serving as its
        // own default.
        current.bannerMinLevel = Analytics::RemoteConfig::Get("ad_banner_minlevel", current.bannerMinLevel);
        current.rewardedMinLevel =
            Analytics::RemoteConfig::Get("ad_rewarded_minlevel", current.rewardedMinLevel);
        current.interstitialMinLevel =
            Analytics::RemoteConfig::Get("ad_interstitial_minlevel", current.interstitialMinLevel);
    }
    engine::Guard(Failing("saving the configuration"), [] { Config::Save(); });
}

bool Ad::HasProvider() { return static_cast<bool>(Provider()); }

std::string Ad::ToString(const Place& place) { return engine::ToJsonText(place); }

}  // namespace Infrastructure

// Test support (services/testing/Reset.h): forgets the state above.
void pel::testing::ResetAd() {
    // Initialize ignores new providers while one is set, so a test must clear it before installing
    // another.
    Infrastructure::Provider().reset();
    Infrastructure::Ad::OnValidateAdPlace = nullptr;
}
