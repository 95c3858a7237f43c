#pragma once
// Pel::Ad: the advertising service (services/Ad.h) with the game's level flow mapped onto the
// place of the current level's mode (PlayInfo::level).

#include "services/Ad.h"

namespace Pel {

// The game's level flow mapped onto the place of the current level's mode (PlayInfo::level).
class Ad : public Infrastructure::Ad {
public:
    // Campaign: the interstitial "campaign_start", after which `callback` always hears true;
    // bonus and challenge levels: their rewarded start place, answered as it ends.
    static void ShowLeveStart(Callback callback);
    // The interstitial level-end place; nobody is answered.
    static void ShowLevelEnd();
    static void ShowLevelLosing(Callback callback);
    // Bonus levels have no skip offer: nothing happens (the callback is not called).
    static void ShowLevelSkip(Callback callback);
    static void ShowWinClaim(Callback callback);
    static void ShowLoseClaim(Callback callback);

    struct Places {
        // The claim places of the current mode; null for any other mode value.
        static Place* LevelWinClaim();
        static Place* LevelLoseClaim();
    };
};

}  // namespace Pel
