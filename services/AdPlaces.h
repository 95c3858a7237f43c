#pragma once
// The ad-places record of the infrastructure configuration: every place where the game may
// show an ad, with its kind, its analytics name, its reward and its show pattern, plus the
// minimum profile levels per kind. Remote configuration may replace the whole record.
//
// The advertising facade reaches these as Ad::Type and Ad::Place.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Reflect.h"

namespace Infrastructure {

enum class AdType : int32_t { Interstitial = 0, Rewarded = 1, Banner = 2 };

struct AdPlace {
    AdType type = AdType::Interstitial;
    std::string name;    // place name sent to analytics
    int32_t reward = 5;  // amount the profile's ad-reward operations grant
    // Show pattern: the n-th request that passes the level gate shows an ad when
    // active[n mod size] > 0.
    std::vector<int32_t> active;
    // Requests that passed the level gate this run. Runtime only: never stored.
    int32_t Index = 0;

    AdPlace() = default;
    AdPlace(AdType type, std::string name, unsigned activeSize)
        : type(type), name(std::move(name)), active(activeSize, 1) {}

    // Whether the next request here would show an ad: the level gate allows it (Ad) and the
    // pattern entry at Index (mod its length) is greater than 0; false for an empty pattern.
    // Defined with the advertising facade (services/Ad.cpp).
    bool IsActive() const;

    PEL_FIELDS(type, name, reward, active)
};

namespace Model {

struct AdPlaces {
    // Version of a remotely supplied record; a remote record is accepted only when it is > 0.
    int32_t adplaces = 0;
    // Ads of each kind show only when the profile level is greater than these.
    int32_t interstitialMinLevel = 0;
    int32_t rewardedMinLevel = 0;
    int32_t bannerMinLevel = 0;

    AdPlace banner{AdType::Banner, "banner", 1};
    AdPlace campaignStart{AdType::Interstitial, "campaign_start", 4};
    AdPlace campaignEnd{AdType::Interstitial, "campaign_end", 4};
    AdPlace campaignSkip{AdType::Rewarded, "campaign_skip", 1};
    AdPlace campaignLosing{AdType::Rewarded, "campaign_losing", 1};
    AdPlace campaignWinClaim{AdType::Rewarded, "campaign_win_claim", 1};
    AdPlace campaignLoseClaim{AdType::Rewarded, "campaign_lose_claim", 1};
    AdPlace challengeStart{AdType::Rewarded, "challenge_start", 1};
    AdPlace challengeEnd{AdType::Interstitial, "challenge_end", 4};
    AdPlace challengeLosing{AdType::Rewarded, "challenge_losing", 1};
    AdPlace challengeSkip{AdType::Rewarded, "challenge_skip", 1};
    AdPlace challengeWinClaim{AdType::Rewarded, "challenge_win_claim", 1};
    AdPlace challengeLoseClaim{AdType::Rewarded, "challenge_lose_claim", 1};
    AdPlace bonusStart{AdType::Rewarded, "bonus_start", 1};
    AdPlace bonusEnd{AdType::Interstitial, "bonus_end", 4};
    AdPlace bonusLosing{AdType::Rewarded, "bonus_losing", 1};
    AdPlace bonusWinClaim{AdType::Rewarded, "bonus_win_claim", 1};
    AdPlace bonusLoseClaim{AdType::Rewarded, "bonus_lose_claim", 1};
    AdPlace rewardClaim{AdType::Rewarded, "reward_claim", 1};
    AdPlace rewardResource{AdType::Rewarded, "reward_resource", 1};
    AdPlace rewardLoseIt{AdType::Interstitial, "reward_loseit", 4};
    AdPlace chestResource{AdType::Rewarded, "chest_resource", 1};
    AdPlace chestLoseIt{AdType::Interstitial, "chest_loseit", 4};
    AdPlace luckyAgain{AdType::Rewarded, "lucky_again", 1};
    AdPlace luckyLoseIt{AdType::Interstitial, "lucky_LoseIt", 4};
    AdPlace shopItem{AdType::Rewarded, "shop_item", 1};
    AdPlace shopResource{AdType::Rewarded, "shop_resource", 1};

    template <class V>
    void VisitFields(V& v) {
        v("adplaces", adplaces);
        v("interstitialMinLevel", interstitialMinLevel);
        v("rewardedMinLevel", rewardedMinLevel);
        v("bannerMinLevel", bannerMinLevel);
        VisitPlaces(v);
    }
    // Every place in field order, as (field name, place).
    template <class V>
    void VisitPlaces(V& v) {
        v("banner", banner);
        v("campaignStart", campaignStart);
        v("campaignEnd", campaignEnd);
        v("campaignSkip", campaignSkip);
        v("campaignLosing", campaignLosing);
        v("campaignWinClaim", campaignWinClaim);
        v("campaignLoseClaim", campaignLoseClaim);
        v("challengeStart", challengeStart);
        v("challengeEnd", challengeEnd);
        v("challengeLosing", challengeLosing);
        v("challengeSkip", challengeSkip);
        v("challengeWinClaim", challengeWinClaim);
        v("challengeLoseClaim", challengeLoseClaim);
        v("bonusStart", bonusStart);
        v("bonusEnd", bonusEnd);
        v("bonusLosing", bonusLosing);
        v("bonusWinClaim", bonusWinClaim);
        v("bonusLoseClaim", bonusLoseClaim);
        v("rewardClaim", rewardClaim);
        v("rewardResource", rewardResource);
        v("rewardLoseIt", rewardLoseIt);
        v("chestResource", chestResource);
        v("chestLoseIt", chestLoseIt);
        v("luckyAgain", luckyAgain);
        v("luckyLoseIt", luckyLoseIt);
        v("shopItem", shopItem);
        v("shopResource", shopResource);
    }
};

}  // namespace Model
}  // namespace Infrastructure
