#pragma once
// Ad: shows ads at the named places of the game's flow. It decides whether a place may show an
// ad now (the level gate and the place's show pattern), pauses the game (time scale 0) while a
// full-screen ad is open, hands the request to the installed ad provider, reports the request
// and any failure to analytics, and answers the caller.
//
// Every request that passes the type check answers its callback exactly once: false at once
// when the level gate or the pattern refuses, otherwise with the provider's outcome (false when
// it fails, raises, or no provider is installed). A banner has no close: only its failure is
// answered (false). The time scale in effect before a full-screen
// ad is restored exactly once, before the callback. A place used through the entry point of
// another type only logs "Type mismatch on Ad.Show...(<place>)!" and never answers.
//
// The places and their gating values are the ad-places record of Infrastructure::Config; when
// start-up loading completes, the remote value "adplaces" (or the three "ad_*_minlevel" values)
// updates it and the configuration is saved. Log lines start with "[Ad] ". Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "services/AdPlaces.h"

namespace Infrastructure {

class Ad {
public:
    using Type = AdType;
    using Place = AdPlace;
    using Callback = std::function<void(bool success)>;

    // The ad network adapter, implemented outside the system. Each show call must end in
    // exactly one of its two callbacks (later calls are ignored).
    class IProvider {
    public:
        virtual ~IProvider() = default;
        // `onClose` once when the ad is closed (the argument is passed on to the caller), or
        // `onFailed` once when it cannot be shown.
        virtual void ShowInterstitial(std::function<void(bool)> onClose, std::function<void()> onFailed) = 0;
        // `onClose` receives whether the reward was earned.
        virtual void ShowRewarded(std::function<void(bool)> onClose, std::function<void()> onFailed) = 0;
        virtual void ShowBanner(std::function<void()> onFailed) = 0;
        virtual void HideBanner() = 0;
        // The text form used in log lines.
        virtual std::string ToString() const { return "Ad.IProvider"; }
    };

    // Installs the provider (once; later calls and a null provider are ignored) and subscribes
    // the remote-configuration check to the loader's completion.
    static void Initialize(std::shared_ptr<IProvider> adProvider);

    // Entry points that require the place's type to match.
    static void ShowInterstitial(Place& place, Callback callback);
    static void ShowRewarded(Place& place, Callback callback);
    static void ShowBanner(Place& place);
    // Shows whatever the place's type is.
    static void Show(Place& place, Callback callback);
    // Hides the banner through the provider, if one is installed.
    static void Hide();

    // When set, decides the level gate for every place instead of the minimum levels.
    static inline std::function<bool(const Place&)> OnValidateAdPlace;
    // The level gate: the minimum level for the place's type is less than the profile level.
    static bool VerifyAdPlace(const Place& place);

    // What start-up completion runs: reads "adplaces" (or the minimum levels) from remote
    // configuration into the ad-places record and saves the configuration.
    static void CheckRemoteConfig();

    static bool HasProvider();
    // The place's text form in log lines (its JSON).
    static std::string ToString(const Place& place);
};

}  // namespace Infrastructure
